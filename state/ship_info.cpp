/*
 * Converts the record of a ship to JSON and back. The reader takes an object or an array, and both
 * forms end in one function that fills a field by its index. That index ties together the key
 * table, the table of what to do when a key is absent and the cases of the switch, so a new or
 * moved field has to change in all three, in the writer and in the array's length limits.
 */
#include "state/ship_info.hpp"

#include <array>
#include <string_view>

namespace zorvek::state {

namespace {

constexpr std::array<std::string_view, 17> kKeys = {
    "name",           "nickname",    "azimuthName", "shipIcon", "pierPath",     "url",
    "accessCode",     "status",      "binaryPath",  "pid",      "loopbackPort", "pierSizeBytes",
    "runtimeVersion", "zuseVersion", "nextRev",     "connPort", "loomSize"};
// The array form must reach as far as index 9, the pid. An object may leave the pid out, but an
// array of nine values is refused; with ten, the fields from the loopback port on keep their
// defaults.
constexpr std::size_t kRequiredInArray = 10;

enum class Absent { Error, Default };

// Applies to the object form only. Default leaves the field as a fresh ShipInfo has it: an empty
// string or no value.
constexpr std::array<Absent, 17> kWhenAbsent = {
    Absent::Error,   Absent::Default, Absent::Default, Absent::Default, Absent::Error,
    Absent::Error,   Absent::Error,   Absent::Error,   Absent::Error,   Absent::Default,
    Absent::Default, Absent::Default, Absent::Default, Absent::Default, Absent::Default,
    Absent::Default, Absent::Default};

std::expected<void, std::string> read_field(ShipInfo& ship, std::size_t index, const Json& v) {
  switch (index) {
    case 0:
      return assign(ship.name, read_string(v));
    case 1:
      return assign(ship.nickname, read_string(v));
    case 2:
      return assign(ship.azimuth_name, read_string(v));
    case 3:
      return assign(ship.ship_icon, read_string(v));
    case 4:
      return assign(ship.pier_path, read_string(v));
    case 5:
      return assign(ship.url, read_string(v));
    case 6:
      return assign(ship.access_code, read_string(v));
    case 7:
      return assign(ship.status, read_string(v));
    case 8:
      return assign(ship.binary_path, read_string(v));
    case 9:
      return assign(ship.pid, read_optional<std::uint32_t>(v, read_u32));
    case 10:
      return assign(ship.loopback_port, read_optional<std::uint16_t>(v, read_u16));
    case 11:
      return assign(ship.pier_size_bytes, read_optional<std::uint64_t>(v, read_u64));
    case 12:
      return assign(ship.runtime_version, read_string(v));
    case 13:
      return assign(ship.zuse_version, read_string(v));
    case 14:
      return assign(ship.next_rev, read_optional<std::string>(v, read_string));
    case 15:
      return assign(ship.conn_port, read_optional<std::string>(v, read_string));
    // Index 16, the last key. Callers keep the index below 17, so nothing else arrives here.
    default:
      return assign(ship.loom_size, read_optional<std::string>(v, read_string));
  }
}

}  // namespace

Json ship_info_to_json(const ShipInfo& ship) {
  Json out = Json::object();
  out["name"] = ship.name;
  out["nickname"] = ship.nickname;
  out["azimuthName"] = ship.azimuth_name;
  out["shipIcon"] = ship.ship_icon;
  out["pierPath"] = ship.pier_path;
  out["url"] = ship.url;
  out["accessCode"] = ship.access_code;
  out["status"] = ship.status;
  out["binaryPath"] = ship.binary_path;
  out["pid"] = or_null(ship.pid);
  out["loopbackPort"] = or_null(ship.loopback_port);
  out["pierSizeBytes"] = or_null(ship.pier_size_bytes);
  out["runtimeVersion"] = ship.runtime_version;
  out["zuseVersion"] = ship.zuse_version;
  out["nextRev"] = or_null(ship.next_rev);
  out["connPort"] = or_null(ship.conn_port);
  out["loomSize"] = or_null(ship.loom_size);
  return out;
}

Read<ShipInfo> ship_info_from_json(const Json& value) {
  ShipInfo ship;
  if (value.is_array()) {
    const auto& items = value.get_ref<const Json::array_t&>();
    // Checked before the loop, which would otherwise pass indexes beyond the last key, and those
    // would land in the loom size.
    if (items.size() > kKeys.size()) {
      return std::unexpected(invalid_length(items.size(), "fewer elements in array"));
    }
    if (items.size() < kRequiredInArray) {
      return std::unexpected(invalid_length(items.size(), "struct ShipInfo with 17 elements"));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (auto ok = read_field(ship, i, items[i]); !ok) return std::unexpected(ok.error());
    }
    return ship;
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct ShipInfo"));
  // Walks the known keys and not those of the object, so unknown keys go unnoticed, and of several
  // faults the one earliest in the key table is reported.
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const std::size_t count = key_count(value, kKeys[i]);
    // A repeated key is refused even if both values are equal, since there is no rule for which
    // one counts.
    if (count > 1) return std::unexpected(duplicate_field(kKeys[i]));
    if (count == 0) {
      if (kWhenAbsent[i] == Absent::Error) return std::unexpected(missing_field(kKeys[i]));
      continue;
    }
    if (auto ok = read_field(ship, i, *find_key(value, kKeys[i])); !ok) {
      return std::unexpected(ok.error());
    }
  }
  return ship;
}

}  // namespace zorvek::state

/*
 * Moves a schedule record between its struct and its JSON form. Reading accepts an object or an
 * array, and both forms go through `read_field`, which picks the field by its position in `kKeys`.
 * That shared position ties the key table, the switch and the array form together. The first bad
 * value, repeated key or missing key ends the reading with its error text, so a partly filled
 * record is not returned.
 */
#include "state/memory_schedule.hpp"

#include <array>
#include <string_view>

namespace zorvek::state {

namespace {

// The order is part of the format: it sets the meaning of array positions and must match the cases
// in `read_field`. The first `kRequired` entries are the required ones, so a new optional key
// belongs after them.
constexpr std::array<std::string_view, 10> kKeys = {
    "pierPath",  "op",        "intervalDays", "enabled",   "startTime",
    "lastRunAt", "nextRunAt", "lastStatus",   "lastError", "running"};
constexpr std::size_t kRequired = 4;
constexpr std::string_view kExpected = "struct MemorySchedule";

std::expected<void, std::string> read_field(MemorySchedule& s, std::size_t index, const Json& v) {
  switch (index) {
    case 0:
      return assign(s.pier_path, read_string(v));
    case 1:
      return assign(s.op, read_string(v));
    case 2:
      return assign(s.interval_days, read_u32(v));
    case 3:
      return assign(s.enabled, read_bool(v));
    case 4:
      return assign(s.start_time, read_string(v));
    case 5:
      // The type is named because it cannot be deduced from the reader. A JSON null leaves the
      // field empty, whereas the plain readers used for the other fields refuse null.
      return assign(s.last_run_at, read_optional<std::int64_t>(v, read_i64));
    case 6:
      return assign(s.next_run_at, read_optional<std::int64_t>(v, read_i64));
    case 7:
      return assign(s.last_status, read_optional<std::string>(v, read_string));
    case 8:
      return assign(s.last_error, read_optional<std::string>(v, read_string));
    // Stands for index 9, `running`; both callers keep the index below the size of `kKeys`.
    default:
      return assign(s.running, read_bool(v));
  }
}

}  // namespace

Json memory_schedule_to_json(const MemorySchedule& s) {
  Json out = Json::object();
  out["pierPath"] = s.pier_path;
  out["op"] = s.op;
  out["intervalDays"] = s.interval_days;
  out["enabled"] = s.enabled;
  out["startTime"] = s.start_time;
  out["lastRunAt"] = or_null(s.last_run_at);
  out["nextRunAt"] = or_null(s.next_run_at);
  out["lastStatus"] = or_null(s.last_status);
  out["lastError"] = or_null(s.last_error);
  out["running"] = s.running;
  return out;
}

Read<MemorySchedule> memory_schedule_from_json(const Json& value) {
  MemorySchedule schedule;
  if (value.is_array()) {
    const auto& items = value.get_ref<const Json::array_t&>();
    // Fields are read one by one, so a bad value is reported before a short array is.
    for (std::size_t i = 0; i < items.size() && i < kKeys.size(); ++i) {
      if (auto ok = read_field(schedule, i, items[i]); !ok) return std::unexpected(ok.error());
    }
    if (items.size() < kRequired) {
      return std::unexpected(
          invalid_length(items.size(), "struct MemorySchedule with 10 elements"));
    }
    if (items.size() > kKeys.size()) {
      return std::unexpected(invalid_length(items.size(), "fewer elements in array"));
    }
    // Four to ten values arrive here, and fields beyond the array's end keep the struct's
    // defaults.
    return schedule;
  }
  if (!value.is_object()) return std::unexpected(invalid_type(value, kExpected));
  std::array<bool, 10> seen{};
  // Keys are taken in the order the text gives them, as a streaming reader meets them.
  for (const auto& [key, item] : value.get_ref<const Json::object_t&>()) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (key != kKeys[i]) continue;
      // Checked before the value is read, so a repeated key is reported as such even if its second
      // value is also of the wrong type. A key that matches no entry simply falls through the
      // inner loop.
      if (seen[i]) return std::unexpected(duplicate_field(kKeys[i]));
      seen[i] = true;
      if (auto ok = read_field(schedule, i, item); !ok) return std::unexpected(ok.error());
    }
  }
  // Runs after all keys are read and names the first gap in table order: an empty object gives
  // "missing field `pierPath`".
  for (std::size_t i = 0; i < kRequired; ++i) {
    if (!seen[i]) return std::unexpected(missing_field(kKeys[i]));
  }
  return schedule;
}

}  // namespace zorvek::state

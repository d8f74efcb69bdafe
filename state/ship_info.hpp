// One known ship: the record of the ships file and of the page's ship list.
//
// Its JSON form is an object with all 17 keys, always in the order of the fields below; a field
// that is none is null. `ship_info_from_json` reads what the writer produces and more (keys in any
// order, unknown keys, null for the optional fields, the array form) and refuses everything else
// with the JSON reader's texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/json_read.hpp"

namespace zorvek::state {

inline constexpr const char* kStatusBooting = "booting";
inline constexpr const char* kStatusRunning = "running";
inline constexpr const char* kStatusStopped = "stopped";

struct ShipInfo {
  std::string name;
  std::string nickname;
  std::string azimuth_name;
  std::string ship_icon;
  std::string pier_path;
  std::string url;
  // Always the plain code in memory; only the ships file holds it protected.
  std::string access_code;
  std::string status;
  std::string binary_path;
  std::optional<std::uint32_t> pid;
  std::optional<std::uint16_t> loopback_port;
  std::optional<std::uint64_t> pier_size_bytes;
  std::string runtime_version;
  std::string zuse_version;
  std::optional<std::string> next_rev;
  // The conn pipe's path, despite the key's name.
  std::optional<std::string> conn_port;
  std::optional<std::string> loom_size;

  bool operator==(const ShipInfo&) const = default;
};

// The record as a JSON object, all 17 keys in order.
[[nodiscard]] Json ship_info_to_json(const ShipInfo& ship);

// Reads a record from an object or from an array of values in key order (at least the first
// ten, at most all 17).
[[nodiscard]] Read<ShipInfo> ship_info_from_json(const Json& value);

}  // namespace zorvek::state

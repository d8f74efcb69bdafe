// The text of the ships file `zorvek_ships.json`, without touching the disk.
//
//   [
//     {
//       "name": "~zod",
//       ...
//     }
//   ]
//
// Two-space records, four-space keys, "\n" line ends, no byte-order mark and nothing after the
// closing bracket; an empty list is "[]". Non-empty access codes are stored protected.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "state/ship_info.hpp"

namespace zorvek::state {

inline constexpr std::string_view kShipsFileName = "zorvek_ships.json";

// The file text; fails when an access code cannot be protected.
[[nodiscard]] std::expected<std::string, std::string> format_ships_file(
    const std::vector<ShipInfo>& ships);

// The records of a file text, access codes opened; fails (with the reader's text) on anything
// the reader refuses: a bad record, a byte-order mark, a cut tail, text that is not UTF-8.
[[nodiscard]] Read<std::vector<ShipInfo>> parse_ships_file(std::string_view text);

}  // namespace zorvek::state

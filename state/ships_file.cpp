/*
 * Turns ship records into the ships file's text and back, leaving layout and parsing to the shared
 * record-list functions and adding only the sealing and opening of access codes.
 */
#include "state/ships_file.hpp"

#include "state/data_file.hpp"
#include "state/protected_code.hpp"

namespace zorvek::state {

std::expected<std::string, std::string> format_ships_file(const std::vector<ShipInfo>& ships) {
  return format_record_list(ships, [](const ShipInfo& ship) -> std::expected<Json, std::string> {
    Json record = ship_info_to_json(ship);
    auto sealed = seal_access_code(ship.access_code);
    // One failed sealing fails the whole text, so no code is written unprotected.
    if (!sealed) return std::unexpected(sealed.error());
    record["accessCode"] = *sealed;
    return record;
  });
}

Read<std::vector<ShipInfo>> parse_ships_file(std::string_view text) {
  return parse_record_list<ShipInfo>(text, [](const Json& item) {
    auto ship = ship_info_from_json(item);
    // A code that cannot be opened becomes empty; the record still loads.
    if (ship) ship->access_code = open_access_code(ship->access_code);
    return ship;
  });
}

}  // namespace zorvek::state

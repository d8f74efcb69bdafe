#include "state/ships_file.hpp"

#include "base/text.hpp"
#include "state/protected_code.hpp"

namespace zorvek::state {

std::expected<std::string, std::string> format_ships_file(const std::vector<ShipInfo>& ships) {
  Json list = Json::array();
  for (const auto& ship : ships) {
    Json record = ship_info_to_json(ship);
    auto sealed = seal_access_code(ship.access_code);
    if (!sealed) return std::unexpected(sealed.error());
    record["accessCode"] = *sealed;
    list.push_back(std::move(record));
  }
  try {
    return list.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

Read<std::vector<ShipInfo>> parse_ships_file(std::string_view text) {
  if (!base::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  auto root = parse_json_keeping_duplicates(text);
  if (!root) return std::unexpected(root.error());
  if (!root->is_array()) return std::unexpected(invalid_type(*root, "a sequence"));
  std::vector<ShipInfo> ships;
  for (const auto& item : *root) {
    auto ship = ship_info_from_json(item);
    if (!ship) return std::unexpected(ship.error());
    ship->access_code = open_access_code(ship->access_code);
    ships.push_back(std::move(*ship));
  }
  return ships;
}

}  // namespace zorvek::state

#include "state/azimuth_name.hpp"

#include <fmt/format.h>

#include "state/ship_state.hpp"

namespace zorvek::state {

void set_azimuth_name(const AppHandle& app, std::string_view pier_path, std::string_view name) {
  ShipState& state = app.state();
  {
    auto ships = state.ship_records.lock();
    ShipInfo* ship = find_ship(*ships, pier_path);
    if (!ship || ship->azimuth_name == name) return;
    ship->azimuth_name = std::string(name);
  }
  (void)save_ships(state);
  Json log = Json::object();
  log["line"] = fmt::format("[zorvek] Azimuth name {}", name);
  log["pier_path"] = std::string(pier_path);
  app.emit("ship-log", log);
  Json changed = Json::object();
  changed["pier_path"] = std::string(pier_path);
  changed["azimuth_name"] = std::string(name);
  app.emit("ship-azimuth-name", changed);
}

}  // namespace zorvek::state

/*
 * Stores a ship's network name in its record under the ships lock, then saves and announces it
 * with the lock released; an unchanged name or unknown pier stops before both.
 */
#include "state/azimuth_name.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "state/events.hpp"
#include "state/ship_state.hpp"

namespace zorvek::state {

bool is_plausible_azimuth_name(std::string_view name) {
  // Counting stops being worth it past four bytes a character.
  return name.size() <= 4 * kMaxAzimuthNameChars && base::count_chars(name) <= kMaxAzimuthNameChars;
}

void set_azimuth_name(const AppHandle& app, std::string_view pier_path, std::string_view name) {
  ShipState& state = app.state();
  {
    auto ships = state.ship_records.lock();
    ShipInfo* ship = find_ship(*ships, pier_path);
    if (!ship || ship->azimuth_name == name) return;
    // The pointer leads into the locked list and must not be used past this block.
    ship->azimuth_name = std::string(name);
  }
  save_ships_or_report(state);
  app.emit(events::ship_log(pier_path, fmt::format("[zorvek] Azimuth name {}", name)));
  app.emit(events::ship_azimuth_name(pier_path, name));
}

}  // namespace zorvek::state

// Storing the name a ship has on the network ("~sampel-palnet"), wherever it was learnt: from the
// runtime's mdns line or from asking the ship itself over its lens endpoint.
//
//   state::set_azimuth_name(app, pier_path, "~zod");
#pragma once

#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::state {

// Sets `azimuthName` of the first record with this pier path, saves the ships file and announces
// the change: a "[zorvek] Azimuth name {}" `ship-log` line, then `ship-azimuth-name`. Does
// nothing at all when no record has the pier path or the name is already stored. Takes the ships
// lock itself: call it with no `ShipState` lock held.
void set_azimuth_name(const AppHandle& app, std::string_view pier_path, std::string_view name);

}  // namespace zorvek::state

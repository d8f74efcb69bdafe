// Storing the name a ship has on the network ("~sampel-palnet"), wherever it was learnt: from the
// runtime's mdns line or from asking the ship itself over its lens endpoint.
//
//   state::set_azimuth_name(app, pier_path, "~zod");
#pragma once

#include <cstddef>
#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::state {

// The longest name a ship can have, in characters with its "~" (a comet's, the longest, has 57).
// A longer one from the runtime or the lens is no name: it is neither stored nor shown.
inline constexpr std::size_t kMaxAzimuthNameChars = 64;

// At most `kMaxAzimuthNameChars` characters.
[[nodiscard]] bool is_plausible_azimuth_name(std::string_view name);

// Sets `azimuthName` of the first record with this pier path, saves the ships file and announces
// the change: a "[zorvek] Azimuth name {}" `ship-log` line, then `ship-azimuth-name`. Does
// nothing at all when no record has the pier path or the name is already stored. Takes the ships
// lock itself: call it with no `ShipState` lock held.
void set_azimuth_name(const AppHandle& app, std::string_view pier_path, std::string_view name);

}  // namespace zorvek::state

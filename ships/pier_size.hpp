// Measuring how much room a pier takes on disk.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// Measures the pier folder, stores the size in the pier's record, saves the ships file and
// announces it with `ship-size-updated`; gives the size. Takes the ships lock itself: call it with
// no `ShipState` lock held.
[[nodiscard]] std::expected<std::uint64_t, std::string> refresh_ship_size(
    std::string_view pier_path, const state::AppHandle& app, state::ShipState& state);

}  // namespace zorvek::ships

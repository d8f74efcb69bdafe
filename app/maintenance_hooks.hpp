// What start-up asks of the maintenance subsystem: loading the schedules, the scheduler thread
// and the pier-size refresh. Until that subsystem lands these hooks do nothing and report
// success; it replaces their bodies, and start-up keeps calling them at the same points.
#pragma once

#include <expected>
#include <string>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::app {

// Fills `schedules` from the schedules file (nothing yet).
[[nodiscard]] std::expected<void, std::string> load_schedules_hook(state::ShipState& state);

// Starts the detached scheduler thread (nothing yet).
void start_scheduler_hook(const state::AppHandle& app);

// Measures every pier and stores the sizes (nothing yet).
[[nodiscard]] std::expected<void, std::string> refresh_all_ship_sizes_hook(
    const state::AppHandle& app, state::ShipState& state);

}  // namespace zorvek::app

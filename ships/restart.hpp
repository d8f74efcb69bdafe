// Restarting a ship: ending whatever runtime its pier has, at once, and starting it again.
//
// Unlike a stop, nothing is asked of the ship. The pier's registered children are ended and
// unregistered with their stdin channels (under every spelling of the pier, by its identity),
// and then every runtime of the pier that the program may end (ships/pier_runtimes.hpp); a
// recorded process id alone is never killed, as it may by now be another ship's. After a 2 s pause
// through the platform clock the pier is started again by `start_ship`, with the loom size given
// (validated; empty or "none" meaning the runtime's default) or else the one stored in the record.
// A pier that ran under another record is then run under the record asked for: one runtime before,
// one after.
//
//   auto restarted = ships::restart_ship(pier_path, std::nullopt, app, app.state());
//
// The maintenance operations call it, with no loom size, after an offline operation, after a
// runtime update and for their emergency restart.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// Fails, having done nothing, with "Invalid loom size: {}", "No ship found at that path",
// "Could not determine pier directory", "Pier not found at {}" (the pier folder is gone: a
// restart never boots a new comet in its place) or "Maintenance already running for {}" (the
// pier path, while maintenance holds the pier); otherwise with the start's error, the old
// runtime then already ended. The pier is started again under exactly its stored text, also one
// ending in a separator. Takes every lock itself: call it with no `ShipState` lock held.
[[nodiscard]] std::expected<void, std::string> restart_ship(
    const std::string& pier_path, const std::optional<std::string>& loom_size,
    const state::AppHandle& app, state::ShipState& state);

// The restart maintenance makes of a pier it holds (after its run, or in an emergency): the one
// start that its hold lets through.
[[nodiscard]] std::expected<void, std::string> restart_held_ship(const MaintenanceHold& hold,
                                                                 const state::AppHandle& app,
                                                                 state::ShipState& state);

}  // namespace zorvek::ships

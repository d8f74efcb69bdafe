// Starting a ship's runtime: a new comet when the pier does not exist yet, the existing pier
// otherwise.
//
// `start_ship` is the body of `boot_comet` and the start step of a restart. It checks the loom
// size and the ship name, refuses a pier that is already running, starts the runtime with its
// three standard streams piped, records the ship as "booting" with the new process id, and
// starts the three threads that serve the process for the rest of its life: the stdin feeder,
// the standard-output watcher and the standard-error watcher. The start itself sends no event;
// the page learns of the ship from the watchers.
//
//   auto started = ships::start_ship("/opt/urbit/urbit", "/home/me/ships", "zod-comet",
//                                    std::string("33"), app, app.state());
//   if (!started) reply(started.error());   // "zod-comet is already running", ...
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "ships/pier_identity.hpp"
#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// Starts the ship `ship_name` in `pier_folder` with the runtime `binary_path`. Fails, having
// changed nothing, with the loom size's or the ship name's error, "Maintenance already running
// for {}" (the pier path), "{} is already running" (the ship name) or "Failed to launch urbit:
// {}" (the system's text). Takes every lock itself: call it
// with no `ShipState` lock held.
[[nodiscard]] std::expected<void, std::string> start_ship(
    const std::string& binary_path, const std::string& pier_folder, const std::string& ship_name,
    const std::optional<std::string>& loom_size, const state::AppHandle& app,
    state::ShipState& state);

// The start step of a restart: starts the pier `pier_path` exactly as it is written (it may end
// in a separator), `place` being its folder and name, with an already validated loom size.
// `through` is maintenance's hold when maintenance starts the pier again itself. Fails as
// `start_ship` does after its argument checks.
[[nodiscard]] std::expected<void, std::string> start_pier(
    const std::string& binary_path, const PierPlace& place, const std::string& pier_path,
    const std::optional<std::string>& loom, const state::AppHandle& app, state::ShipState& state,
    const MaintenanceHold* through = nullptr);

}  // namespace zorvek::ships

// What maintenance asks of the ship lifecycle, as the functions the shutdown and the offline runs
// take: the ship's graceful exit over its conn pipe before an offline run, and the restart of the
// pier afterwards (and in an emergency).
//
//   shutdown_for_maintenance(pier, app, ship_exit_request(pier, app.state()));
//   restart_after_maintenance(pier, binary, start_again(hold, app));
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "maintenance/shutdown.hpp"
#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

// The pier's folder name, its last component ("zod" of "/ships/zod" and of "/ships/zod/"); empty
// for a root, "." or "..".
[[nodiscard]] std::string pier_folder_name(std::string_view pier_path);

// The lifecycle's jam shutdown of the pier.
[[nodiscard]] JamShutdown ship_exit_request(std::string pier_path, state::ShipState& state);
// The lifecycle's restart, with the loom its record keeps, of the pier maintenance holds: the
// start its hold lets through.
[[nodiscard]] RestartShip start_again(std::shared_ptr<const ships::MaintenanceHold> hold,
                                      const state::AppHandle& app);

}  // namespace zorvek::maintenance

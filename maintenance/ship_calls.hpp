// What maintenance asks of the ship lifecycle: the ship's graceful exit over its conn pipe before
// an offline run, and a start of the stopped pier afterwards.
//
//   shutdown_for_maintenance(pier, app, ship_exit_request(pier, app.state()));
//   restart_after_maintenance(pier, start_again(pier, app));
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "maintenance/shutdown.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

// The lifecycle's jam shutdown of the pier (`ships::send_jam_shutdown`): "Conn pipe is not
// available for this ship yet", "Failed to connect to conn pipe {}: {}", "Failed to write to conn
// pipe: {}"; a pipe that closes instead of answering counts as sent.
[[nodiscard]] std::expected<void, std::string> send_ship_exit(state::ShipState& state,
                                                              std::string_view pier_path);

// The lifecycle's restart of the pier without a loom size (`ships::restart_ship`), which starts
// it with its record's runtime and loom: "No ship found at that path", "Could not determine pier
// directory", and "Pier not found at {}" for a pier folder that is gone.
[[nodiscard]] std::expected<void, std::string> start_pier_again(std::string_view pier_path,
                                                                const state::AppHandle& app);

// The pier's folder name, its last component ("zod" of "/ships/zod" and of "/ships/zod/"); empty
// for a root, "." or "..".
[[nodiscard]] std::string pier_folder_name(std::string_view pier_path);

[[nodiscard]] JamShutdown ship_exit_request(std::string pier_path, state::ShipState& state);
[[nodiscard]] RestartShip start_again(std::string pier_path, const state::AppHandle& app);

}  // namespace zorvek::maintenance

/*
 * Derives a pier's folder name from its path, and wraps the lifecycle's stop and restart calls as
 * functions that do nothing until invoked.
 */
#include "maintenance/ship_calls.hpp"

#include <filesystem>
#include <optional>

#include "base/path_text.hpp"
#include "ships/restart.hpp"
#include "ships/stop.hpp"

namespace zorvek::maintenance {

namespace fs = std::filesystem;

std::string pier_folder_name(std::string_view pier_path) {
  fs::path pier = base::path_from_utf8(pier_path);
  // A trailing slash leaves the filename empty, so "/ships/zod/" steps up to "/ships/zod"; a root
  // has no relative path and stays put.
  if (!pier.has_filename() && pier.has_relative_path()) pier = pier.parent_path();
  const fs::path name = pier.filename();
  if (name == "." || name == "..") return {};
  return base::path_to_utf8(name);
}

JamShutdown ship_exit_request(std::string pier_path, state::ShipState& state) {
  // `state` is captured by reference and must outlive the returned function; the path is owned by
  // it.
  return [&state, pier_path = std::move(pier_path)] {
    return ships::send_jam_shutdown(pier_path, state);
  };
}

RestartShip start_again(std::shared_ptr<const ships::MaintenanceHold> hold,
                        const state::AppHandle& app) {
  return
      [app, hold = std::move(hold)] { return ships::restart_held_ship(*hold, app, app.state()); };
}

}  // namespace zorvek::maintenance

#include "maintenance/ship_calls.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_text.hpp"
#include "channels/conn.hpp"
#include "channels/threads.hpp"
#include "ships/start.hpp"

namespace zorvek::maintenance {

namespace fs = std::filesystem;

std::string pier_folder_name(std::string_view pier_path) {
  fs::path pier = base::path_from_utf8(pier_path);
  if (!pier.has_filename() && pier.has_relative_path()) pier = pier.parent_path();
  const fs::path name = pier.filename();
  if (name == "." || name == "..") return {};
  return base::path_to_utf8(name);
}

std::expected<void, std::string> send_ship_exit(state::ShipState& state,
                                                std::string_view pier_path) {
  auto pipe = channels::usable_conn_pipe(state, pier_path);
  if (!pipe) return std::unexpected(std::string(channels::kConnNotAvailable));
  auto reply = channels::conn_exchange(
      *pipe, channels::conn_frame(channels::khan_thread_request(channels::kDrumExitThread)));
  // Only a failed connect or write means the request never reached the ship.
  if (!reply && !reply.error().starts_with("Failed to read ")) {
    return std::unexpected(reply.error());
  }
  return {};
}

std::expected<void, std::string> start_pier_again(std::string_view pier_path,
                                                  const state::AppHandle& app) {
  state::ShipState& state = app.state();
  std::optional<state::ShipInfo> record;
  {
    auto ships = state.ship_records.lock();
    if (const auto* ship = state::find_ship(*ships, pier_path)) record = *ship;
  }
  if (!record) return std::unexpected("No ship found at that path");
  const fs::path pier = base::path_from_utf8(pier_path);
  const std::string name = pier_folder_name(pier_path);
  const std::string folder = base::path_to_utf8(pier.parent_path());
  // The start finds the record again by the path it joins; one that differs would start a ship
  // under a record of its own.
  if (!pier.has_relative_path() || name.empty() ||
      ships::join_pier_path(folder, name) != pier_path) {
    return std::unexpected("Could not determine pier directory");
  }
  std::error_code ec;
  if (!fs::is_directory(pier, ec)) {
    return std::unexpected(fmt::format("Pier not found at {}", pier_path));
  }
  return ships::start_ship(record->binary_path, folder, name, record->loom_size, app, state);
}

JamShutdown ship_exit_request(std::string pier_path, state::ShipState& state) {
  return [&state, pier_path = std::move(pier_path)] { return send_ship_exit(state, pier_path); };
}

RestartShip start_again(std::string pier_path, const state::AppHandle& app) {
  return [app, pier_path = std::move(pier_path)] { return start_pier_again(pier_path, app); };
}

}  // namespace zorvek::maintenance

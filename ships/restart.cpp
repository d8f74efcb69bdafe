#include "ships/restart.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/clock.hpp"
#include "platform/kill_tree.hpp"
#include "ships/running_ships.hpp"
#include "ships/start.hpp"
#include "ships/stop.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kRestartPause{2};

// The pier path without its last component, trailing separators ignored; nothing for a root
// or an empty path.
std::optional<std::string> parent_folder(const std::string& pier_path) {
  fs::path pier = base::path_from_utf8(pier_path);
  if (!pier.has_filename()) pier = pier.parent_path();
  if (!pier.has_filename() || !pier.has_parent_path()) return std::nullopt;
  return base::path_to_utf8(pier.parent_path());
}

}  // namespace

std::expected<void, std::string> restart_ship(const std::string& pier_path,
                                              const std::optional<std::string>& loom_size,
                                              const state::AppHandle& app,
                                              state::ShipState& state) {
  std::optional<std::string> given_loom;
  if (loom_size) {
    auto valid = validate_loom_size(loom_size);
    if (!valid) return std::unexpected(valid.error());
    given_loom = *valid;
  }
  std::optional<state::ShipInfo> record;
  {
    auto ships = state.ship_records.lock();
    if (const state::ShipInfo* ship = state::find_ship(*ships, pier_path)) record = *ship;
  }
  if (!record) return std::unexpected("No ship found at that path");
  const auto parent = parent_folder(pier_path);
  if (!parent) return std::unexpected("Could not determine pier directory");
  // With its folder gone the start would boot a new comet under the old ship's name.
  std::error_code ec;
  (void)fs::status(base::path_from_utf8(pier_path), ec);
  if (ec) return std::unexpected(fmt::format("Pier not found at {}", pier_path));

  if (record->pid) {
    (void)platform::kill_process_tree(*record->pid);
  } else {
    (void)kill_ship_processes_via_powershell(pier_path, record->binary_path);
  }
  (void)end_running_ship(state, pier_path);
  {
    auto channels = state.stdin_channels.lock();
    std::erase_if(*channels,
                  [&](const state::StdinChannel& c) { return c.pier_path == pier_path; });
  }
  platform::sleep_for(kRestartPause);
  return start_ship(record->binary_path, *parent, record->name,
                    loom_size ? given_loom : record->loom_size, app, state);
}

}  // namespace zorvek::ships

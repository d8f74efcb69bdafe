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

// The pier's folder and name as the start takes them back: the folder text with its separator
// and the last component, so that the start joins them into exactly this pier path. Nothing for
// a root, an empty path, a path ending in a separator, or a last component "." or "..".
struct PierPlace {
  std::string folder;
  std::string name;
};
std::optional<PierPlace> pier_place(const std::string& pier_path) {
  const std::size_t separator = pier_path.find_last_of("/\\");
  if (separator == std::string::npos) return std::nullopt;
  PierPlace place{pier_path.substr(0, separator + 1), pier_path.substr(separator + 1)};
  if (place.name.empty() || place.name == "." || place.name == "..") return std::nullopt;
  return place;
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
  const auto place = pier_place(pier_path);
  if (!place) return std::unexpected("Could not determine pier directory");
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
  drop_stdin_channels(state, pier_path);
  platform::sleep_for(kRestartPause);
  // The pier's own folder name, not the record's name: a record may carry another name (a
  // known pier booted again keeps its old one), and a start under that name would boot a new
  // comet beside the pier instead of the pier itself.
  return start_ship(record->binary_path, place->folder, place->name,
                    loom_size ? given_loom : record->loom_size, app, state);
}

}  // namespace zorvek::ships

#include "ships/restart.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/clock.hpp"
#include "platform/file_status.hpp"
#include "ships/launch.hpp"
#include "ships/pier_identity.hpp"
#include "ships/running_ships.hpp"
#include "ships/start.hpp"
#include "ships/stop.hpp"

namespace zorvek::ships {

namespace {

constexpr std::chrono::seconds kRestartPause{2};

std::expected<void, std::string> restart(const std::string& pier_path,
                                         const std::optional<std::string>& loom_size,
                                         const state::AppHandle& app, state::ShipState& state,
                                         const MaintenanceHold* through) {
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
  if (!platform::metadata_readable(base::path_from_utf8(pier_path))) {
    return std::unexpected(fmt::format("Pier not found at {}", pier_path));
  }
  // Nothing is killed on a pier that maintenance has stopped for a run of its own.
  if (auto free = refuse_if_held(pier_path, through); !free) return free;

  // The pier may run under another record or spelling of it: that runtime is this pier's too,
  // and left registered it would refuse the start below, leaving the pier with none.
  end_all_runtimes_of_pier(state, pier_path);
  // Whatever else still lives of the pier and may be ended: its runtime when none is
  // registered, workers that outlived it, a runtime of its own copy started outside the
  // program. A recorded process id alone is never killed: by now it may be another ship's.
  (void)kill_ship_processes_via_powershell(state, pier_path, record->binary_path);
  platform::sleep_for(kRestartPause);
  // The pier's own folder name, not the record's name: a record may carry another name (a
  // known pier booted again keeps its old one), and a start under that name would boot a new
  // comet beside the pier instead of the pier itself. The pier text stays as stored, so the
  // start finds the same record.
  return start_pier(record->binary_path, *place, pier_path,
                    loom_size ? given_loom : record->loom_size, app, state, through);
}

}  // namespace

std::expected<void, std::string> restart_ship(const std::string& pier_path,
                                              const std::optional<std::string>& loom_size,
                                              const state::AppHandle& app,
                                              state::ShipState& state) {
  return restart(pier_path, loom_size, app, state, nullptr);
}

std::expected<void, std::string> restart_held_ship(const MaintenanceHold& hold,
                                                   const state::AppHandle& app,
                                                   state::ShipState& state) {
  return restart(hold.pier_path(), std::nullopt, app, state, &hold);
}

}  // namespace zorvek::ships

// Starting one memory maintenance operation (pack, meld, roll or chop) on a pier: the body of
// the four page commands and what the scheduler calls for a due schedule.
//
// The start marks the pier busy and its schedule running, decides whether the operation runs
// online over the running ship's conn pipe or offline with the runtime on the stopped pier,
// shuts the ship down for an offline run before it returns, and leaves the rest to a worker
// thread of its own. The worker falls back from a failed online run to one offline run, starts
// the ship again after a successful offline run, records the result in the schedule, releases
// the pier and announces the end with `memory-op-done`.
//
//   auto started = maintenance::run_memory_op("Pack", pier, app, app.state());
//   if (!started) reply(started.error().text);   // "Maintenance already running for …", …
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "maintenance/bookkeeping.hpp"
#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

// Everything one worker needs, owned by its thread.
struct MaintenanceJob {
  state::AppHandle app;
  std::string pier_path;
  std::string op;    // lower case
  std::string name;  // the pier's folder name
  std::string binary_path;
  bool online = false;
  // The pier's hold from the shutdown on: an offline job has it from its start, an online one
  // takes it at the fallback's shutdown. The worker lets go of it at its end.
  std::shared_ptr<ships::MaintenanceHold> hold;
};

// Starts `op` (any letter case) on the pier and returns once it runs in the background; a
// refusal because the pier is busy carries `pier_busy`. Errors, in the order of the checks:
// "Invalid memory op: {}" (as given), "Maintenance already running for {}", "No ship found at
// {}", "Could not determine pier parent directory", "Could not determine pier name", "Could not
// fully stop ship before {}; aborting maintenance to avoid locked pier" (recorded as the run's
// result in the pier's schedule, `recorded` set). From the shutdown to the end of an offline run
// the pier is held (ships/pier_owner.hpp): every start but maintenance's own is refused.
[[nodiscard]] std::expected<void, StartError> run_memory_op(std::string_view op,
                                                            std::string_view pier_path,
                                                            const state::AppHandle& app,
                                                            state::ShipState& state);

// The worker's body: runs the job to its end, whatever fails.
void run_maintenance_worker(MaintenanceJob job);

}  // namespace zorvek::maintenance

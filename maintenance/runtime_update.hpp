// Bringing one pier onto the newest runtime: the pier is taken out of service (busy, ship shut
// down), and a worker downloads the latest runtime beside the pier, runs the runtime's `next`
// on it, starts the ship again only when `next` succeeded, and ends with `runtime-update-done`.
// A failed download is told and the update goes on with the runtime already there.
//
//   if (auto started = maintenance::runtime_update(pier, app, app.state()); !started)
//   reply(started.error());
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "ships/pier_owner.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

struct RuntimeUpdateJob {
  state::AppHandle app;
  std::string pier_path;
  std::string binary_path;  // the record's runtime when the update started
  // The pier's hold from the shutdown to the end of the update (ships/pier_owner.hpp).
  std::shared_ptr<ships::MaintenanceHold> hold;
};

// The command's body; returns once the worker runs. "Maintenance already running for {}", "No
// ship found at {}", "Could not fully stop ship before runtime update; aborting".
[[nodiscard]] std::expected<void, std::string> runtime_update(std::string_view pier_path,
                                                              const state::AppHandle& app,
                                                              state::ShipState& state);

// The worker's body.
void run_runtime_update(RuntimeUpdateJob job);

}  // namespace zorvek::maintenance

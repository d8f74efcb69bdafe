/*
 * Takes a pier out of service, then updates its runtime on a detached worker. The caller's thread
 * marks the pier busy, looks up its runtime, takes the hold and shuts the ship down, so those
 * failures are returned directly. The worker then downloads, runs `next`, restarts the ship if
 * that succeeded, and reports through the log and a final event. The busy mark and the hold span
 * both threads, and each way out has to give them back.
 */
#include "maintenance/runtime_update.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>

#include "base/path_text.hpp"
#include "maintenance/bookkeeping.hpp"
#include "maintenance/offline_run.hpp"
#include "maintenance/ship_calls.hpp"
#include "maintenance/shutdown.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "runtime/download.hpp"
#include "ships/pier_identity.hpp"
#include "state/events.hpp"

namespace zorvek::maintenance {

namespace {

namespace fs = std::filesystem;

// Every failure in here is survivable: the function returns nothing, and the caller runs `next`
// whether or not a new file arrived.
void download_beside_pier(const RuntimeUpdateJob& job) {
  // The pier's parent with trailing separators ignored ("/ships" for "/ships/zod/" too): never
  // the pier itself. A bare folder name has no folder to download into; the update goes on
  // without a download.
  const auto place = ships::pier_place(job.pier_path);
  if (!place) return;
  const fs::path folder = base::path_from_utf8(place->folder);
  state::events::emit_ship_log(job.app, job.pier_path, "[zorvek] Downloading new urbit runtime...");
  auto downloaded = runtime::download_runtime_archive(job.app, folder);
  if (!downloaded) {
    state::events::emit_ship_log(
        job.app, job.pier_path,
        fmt::format("[zorvek] Download failed, continuing with existing runtime: {}",
                    downloaded.error()));
    return;
  }
  state::events::emit_ship_log(job.app, job.pier_path,
                               fmt::format("[zorvek] Runtime downloaded to {}", *downloaded));
  state::ShipState& state = job.app.state();
  {
    auto ships = state.ship_records.lock();
    // The record is looked up again after the download, since it may have gone in the meantime;
    // then no path is stored. The lock ends with this block, before the save.
    if (state::ShipInfo* ship = state::find_ship(*ships, job.pier_path)) {
      ship->binary_path = *downloaded;
    }
  }
  state::save_ships_or_report(state);
}

// When run_next returns success as false, error is filled; on success it is empty.
struct Outcome {
  bool success = false;
  std::optional<std::string> error;
};

Outcome run_next(const RuntimeUpdateJob& job) {
  // The bindings follow the declaration order of RuntimeUpdateJob, so reordering its members would
  // silently swap pier and binary, which are both strings.
  const auto& [app, pier, binary, hold] = job;
  // The runtime that runs `next` is the one from before the download: the pier's own copy, or
  // the runtime the record named when the update started.
  const std::string executable = offline_executable(binary, pier);
  state::events::emit_ship_log(app, pier, fmt::format("[zorvek] Running: {} next", executable));
  platform::SpawnOptions options;
  options.argv = {executable, "next"};
  options.stdin_kind = platform::StdioKind::Null;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  auto child = platform::spawn(options);
  if (!child) {
    std::string error = fmt::format("Failed to start `next`: {}", child.error());
    state::events::emit_ship_log(app, pier, "[zorvek] " + error);
    return {false, std::move(error)};
  }
  // Output pumping is set up before the wait. A child whose piped output is not read can block
  // once a pipe is full, and the wait would then not return.
  pump_output_to_log(app, pier, **child);
  auto code = (*child)->wait();
  if (!code) return {false, code.error()};
  // A non-zero exit leaves the ship stopped: the return comes before the restart below.
  if (*code != 0) {
    std::string error = fmt::format("`next` exited with {}", exit_status_text(*code));
    state::events::emit_ship_log(app, pier,
                                 fmt::format("[zorvek] runtime update failed: {}", error));
    return {false, std::move(error)};
  }
  state::events::emit_ship_log(app, pier, "[zorvek] runtime update complete \u2713");
  state::events::emit_ship_log(app, pier, "[zorvek] Restarting ship after runtime update\u2026");
  auto restarted = restart_after_maintenance(pier, binary, app, start_again(hold, app));
  if (!restarted) {
    state::events::emit_ship_log(app, pier,
                                 fmt::format("[zorvek] restart failed: {}", restarted.error()));
    // A failed restart makes the whole outcome a failure, though the text says that `next` itself
    // went through.
    return {false,
            fmt::format("Runtime update succeeded but restart failed: {}", restarted.error())};
  }
  return {true, std::nullopt};
}

}  // namespace

std::expected<void, std::string> runtime_update(std::string_view pier_path,
                                                const state::AppHandle& app,
                                                state::ShipState& state) {
  // A refusal here returns without clearing the mark, because the mark then belongs to the
  // operation already running. The releasing helper is defined after this point and serves the
  // later failures.
  if (auto marked = mark_maintenance_busy(state, pier_path); !marked) {
    return std::unexpected(marked.error().text);
  }
  const auto release_with = [&](std::string text) {
    clear_maintenance_busy(state, pier_path);
    return std::unexpected(std::move(text));
  };
  auto binary = lookup_ship_binary_path(state, pier_path);
  if (!binary) return release_with(binary.error());
  // From the shutdown on no start may put a runtime beside `next`.
  std::shared_ptr<ships::MaintenanceHold> hold = ships::hold_for_maintenance(pier_path);
  if (!shutdown_for_maintenance(pier_path, app, ship_exit_request(std::string(pier_path), state))) {
    // The hold goes before the busy mark, the same order as at the end of the worker.
    hold.reset();
    return release_with("Could not fully stop ship before runtime update; aborting");
  }
  RuntimeUpdateJob job{app, std::string(pier_path), std::move(*binary), std::move(hold)};
  // The lambda is mutable so that it can move the job, and the hold with it, into the worker's
  // body.
  auto started = platform::start_detached(
      "runtime update", [job = std::move(job)]() mutable { run_runtime_update(std::move(job)); });
  if (!started) {
    return release_with(fmt::format("Failed to start runtime update worker: {}", started.error()));
  }
  return {};
}

// Hold and busy mark are given back before the event is sent, so a listener that reacts to it by
// starting another operation does not meet this update's own mark.
void run_runtime_update(RuntimeUpdateJob job) {
  download_beside_pier(job);
  const Outcome outcome = run_next(job);
  job.hold.reset();
  clear_maintenance_busy(job.app.state(), job.pier_path);
  job.app.emit(state::events::runtime_update_done(job.pier_path, outcome.success, outcome.error));
}

}  // namespace zorvek::maintenance

/*
 * Runs one memory operation on a pier from the request to the final event. run_memory_op
 * validates, claims the pier, picks online or offline, stops the ship for an offline run and hands
 * a MaintenanceJob to a detached thread. There run_maintenance_worker calls run_online_job or
 * run_offline_job, and both go through restart_after_run once an offline operation has succeeded.
 * The busy mark spans the whole run, while the hold covers only the part in which the ship has to
 * stay down. Whoever ends the run, the starter or the worker, records the result before it clears
 * the mark.
 */
#include "maintenance/memory_op.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "base/path_text.hpp"
#include "channels/conn.hpp"
#include "maintenance/offline_run.hpp"
#include "maintenance/online_op.hpp"
#include "maintenance/ship_calls.hpp"
#include "maintenance/shutdown.hpp"
#include "platform/thread.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/running_ships.hpp"
#include "state/events.hpp"
#include "state/schedule_commands.hpp"
#include "state/schedule_fields.hpp"
#include "state/schedules_file.hpp"

namespace zorvek::maintenance {

namespace {

// Leaves pier_busy and recorded false, which tells the caller that this is a real failure and that
// no schedule entry has been written for it.
std::unexpected<StartError> refuse(std::string text) {
  return std::unexpected(StartError{.text = std::move(text)});
}

// The schedule of this pier and operation shows the run from its start; a failed save leaves
// the mark in memory and announces nothing.
void mark_schedule_running(const state::AppHandle& app, std::string_view pier_path,
                           std::string_view op) {
  state::ShipState& state = app.state();
  {
    auto schedules = state.schedules.lock();
    state::MemorySchedule* schedule = state::find_schedule(*schedules, pier_path, op);
    // A pier without a schedule for this operation is normal, for instance when a run is started
    // by hand; the run goes on unmarked.
    if (!schedule) return;
    schedule->running = true;
    schedule->last_status = "running";
    schedule->last_error.reset();
    if (!state::save_schedules(state, *schedules)) return;
  }
  state::emit_schedule_updated(app, pier_path, op);
}

bool conn_pipe_known(state::ShipState& state, std::string_view pier_path) {
  return channels::usable_conn_pipe(state, pier_path).has_value();
}

// Online needs a usable conn pipe and a live ship. Roll and chop are offline in any case. For a
// ship that counts as running or has a stdin channel, the pipe alone decides. Otherwise a known
// pipe may be a leftover, so the pier must also have a runtime among its occupants: a pipe with no
// runtime behind it gives offline.
bool runs_online(state::ShipState& state, std::string_view pier_path, std::string_view op,
                 std::string_view binary_path) {
  if (op == "roll" || op == "chop") return false;
  const bool known = conn_pipe_known(state, pier_path);
  if (ships::is_pier_running(state, pier_path) || ships::has_stdin_channel(state, pier_path)) {
    return known;
  }
  return known && !ships::pier_occupants(state, pier_path, binary_path).runtimes().empty();
}

struct Outcome {
  bool success = false;
  std::optional<std::string> error;
};

Outcome failed(std::string error) {
  return {false, std::move(error)};
}

// After a successful offline run the ship is started again, also when it was not running
// before.
Outcome restart_after_run(const MaintenanceJob& job) {
  state::events::emit_ship_log(job.app, job.pier_path,
                               "[zorvek] Restarting ship after maintenance\u2026");
  // The restart goes through the job's own hold, which is still in place, since other starts are
  // refused until the worker lets go of it.
  auto restarted = restart_after_maintenance(job.pier_path, job.binary_path, job.app,
                                             start_again(job.hold, job.app));
  if (restarted) return {true, std::nullopt};
  state::events::emit_ship_log(job.app, job.pier_path,
                               fmt::format("[zorvek] restart failed: {}", restarted.error()));
  // A failed restart turns the whole run into a failure although the operation itself worked; the
  // text says so, because the schedule will show "error".
  return failed(fmt::format("Maintenance succeeded but restart failed: {}", restarted.error()));
}

Outcome run_online_job(MaintenanceJob& job) {
  // The bindings are const references into job, not copies. A new hold therefore has to be
  // assigned through job.hold, and the worker sees it there and releases it.
  const auto& [app, pier, op, name, binary, online, hold] = job;
  state::events::emit_ship_log(
      app, pier, fmt::format("[zorvek] Starting online {} on '{}' via conn.sock\u2026", op, name));
  auto done = run_online_op(op, pier, app);
  if (done) {
    state::events::emit_ship_log(app, pier, fmt::format("[zorvek] online {} complete \u2713", op));
    return {true, std::nullopt};
  }
  // Kept for the end: if the fallback fails too, the final error names both causes.
  const std::string first = done.error();
  state::events::emit_ship_log(app, pier, fmt::format("[zorvek] online {} failed: {}", op, first));
  state::events::emit_ship_log(
      app, pier,
      fmt::format("[zorvek] online {} failed; falling back to offline maintenance mode\u2026", op));
  // Taken before the shutdown, so that no start can slip in between the ship's stop and the
  // offline run.
  job.hold = ships::hold_for_maintenance(pier);
  if (!shutdown_for_maintenance(pier, app, ship_exit_request(pier, app.state()))) {
    std::string error = fmt::format(
        "Could not fully stop ship before offline fallback {}; aborting maintenance", op);
    state::events::emit_ship_log(app, pier, "[zorvek] " + error);
    return failed(std::move(error));
  }
  // A single attempt without the retry wrapper: only pack and meld can get here, as runs_online
  // turns roll and chop away, and the wrapper would give those two one attempt as well.
  auto offline = run_offline_op(op, binary, pier, app);
  if (!offline) {
    state::events::emit_ship_log(
        app, pier, fmt::format("[zorvek] offline fallback {} failed: {}", op, offline.error()));
    return failed(fmt::format("Online {} failed: {}; offline fallback failed: {}", op, first,
                              offline.error()));
  }
  state::events::emit_ship_log(app, pier, fmt::format("[zorvek] offline {} complete \u2713", op));
  return restart_after_run(job);
}

Outcome run_offline_job(MaintenanceJob& job) {
  const auto& [app, pier, op, name, binary, online, hold] = job;
  state::events::emit_ship_log(
      app, pier,
      fmt::format("[zorvek] Starting {} on '{}' \u2014 this may take a few minutes\u2026", op,
                  name));
  // An offline job arrives with its hold already taken by run_memory_op. The retry borrows the raw
  // pointer to open and close the hold during its wait; the job stays the owner.
  auto done = run_offline_op_with_retry(op, binary, pier, app, start_again(hold, app), hold.get());
  if (!done) {
    state::events::emit_ship_log(app, pier,
                                 fmt::format("[zorvek] {} failed: {}", op, done.error()));
    // No restart follows from here. For roll and chop the retry has its own emergency restart
    // after two failures; a failed pack or meld returns with the ship still stopped.
    return failed(done.error());
  }
  state::events::emit_ship_log(app, pier, fmt::format("[zorvek] {} complete \u2713", op));
  return restart_after_run(job);
}

}  // namespace

std::expected<void, StartError> run_memory_op(std::string_view op_text, std::string_view pier_path,
                                              const state::AppHandle& app,
                                              state::ShipState& state) {
  const auto lowered = state::normalize_memory_op(op_text);
  if (!lowered) return refuse(fmt::format("Invalid memory op: {}", op_text));
  const std::string& op = *lowered;
  if (auto marked = mark_maintenance_busy(state, pier_path); !marked) return marked;
  auto binary = lookup_ship_binary_path(state, pier_path);
  // Every exit after the mark has to clear it, or the pier would stay busy and refuse later runs.
  // The checks before the schedule is touched share this helper.
  const auto release_with = [&](std::string text) {
    clear_maintenance_busy(state, pier_path);
    return refuse(std::move(text));
  };
  if (!binary) return release_with(binary.error());
  // A bare root such as "/" has no relative part and so cannot be a pier folder.
  if (!base::path_from_utf8(pier_path).has_relative_path()) {
    return release_with("Could not determine pier parent directory");
  }
  const std::string name = pier_folder_name(pier_path);
  if (name.empty()) return release_with("Could not determine pier name");

  mark_schedule_running(app, pier_path, op);
  // Has to be decided before any shutdown, because the answer depends on the ship being up. It
  // also decides whether the hold is taken here or later by the fallback.
  const bool online = runs_online(state, pier_path, op, *binary);
  std::shared_ptr<ships::MaintenanceHold> hold;
  if (!online) {
    // From the shutdown on no start may put a runtime beside the one the run is about to start.
    hold = ships::hold_for_maintenance(pier_path);
    // Runs on the calling thread, so the caller waits for the shutdown and gets its failure as a
    // direct refusal.
    if (!shutdown_for_maintenance(pier_path, app,
                                  ship_exit_request(std::string(pier_path), state))) {
      hold.reset();
      // The schedule marked running above shows the refusal; the scheduler records nothing of
      // its own for it.
      const std::string error = fmt::format(
          "Could not fully stop ship before {}; aborting maintenance to avoid locked pier", op);
      // Recorded while the pier is still marked busy. The other way round, a new run could mark
      // its schedule running and have that overwritten by this old failure.
      record_run_result(app, pier_path, op, false, error);
      clear_maintenance_busy(state, pier_path);
      return std::unexpected(StartError{.text = error, .recorded = true});
    }
  }

  MaintenanceJob job{app,    std::string(pier_path), op, name, std::move(*binary),
                     online, std::move(hold)};
  // The lambda is mutable so that the job can be moved out of it into the worker, which then owns
  // the strings and the hold.
  auto started = platform::start_detached(
      "maintenance", [job = std::move(job)]() mutable { run_maintenance_worker(std::move(job)); });
  if (!started) {
    // Nothing runs the operation: the pier is released and its schedule shows the failure.
    const std::string error =
        fmt::format("Failed to start maintenance worker: {}", started.error());
    record_run_result(app, pier_path, op, false, error);
    clear_maintenance_busy(state, pier_path);
    return std::unexpected(StartError{.text = error, .recorded = true});
  }
  return {};
}

void run_maintenance_worker(MaintenanceJob job) {
  const Outcome outcome = job.online ? run_online_job(job) : run_offline_job(job);
  record_run_result(job.app, job.pier_path, job.op, outcome.success, outcome.error);
  job.hold.reset();
  // Cleared after the hold is gone, so a run that finds the pier unmarked does not meet this run's
  // hold. The done event comes last, and a page that reacts to it can start the next operation at
  // once.
  clear_maintenance_busy(job.app.state(), job.pier_path);
  job.app.emit(
      state::events::memory_op_done(job.pier_path, job.op, outcome.success, outcome.error));
}

}  // namespace zorvek::maintenance

/*
 * Picks the due schedules and starts them one after another on the calling thread. A tick first
 * marks its choices in the shared list and saves them under the schedules lock, then announces
 * them, and then calls the start function with the lock released. It works from copies after that,
 * so later changes find the stored schedule again by pier and operation. A start may succeed, be
 * put off because the pier is busy, or be recorded as failed.
 */
#include "maintenance/scheduler.hpp"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <set>
#include <vector>

#include "maintenance/memory_op.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedule_commands.hpp"
#include "state/schedule_fields.hpp"
#include "state/schedules_file.hpp"

namespace zorvek::maintenance {

namespace {

using state::MemorySchedule;

// Counted from the end of a tick, so slow starts push the next look back by as long as they took.
constexpr std::chrono::seconds kTickPause{30};

// A schedule without a next run is not due; the test for a value has to come before the
// dereference.
bool is_due(const MemorySchedule& s, std::int64_t now) {
  return s.enabled && !s.running && s.next_run_at && *s.next_run_at <= now;
}

// A deferral does not count as a run: last_run_at stays as it was and an old error is cleared.
void mark_waiting(MemorySchedule& s, std::int64_t retry) {
  s.running = false;
  s.last_status = "waiting";
  s.last_error.reset();
  s.next_run_at = retry;
}

// The started copies from `first` on were marked running but will not be started after all:
// each is recorded as a failed run (in memory; the save that would write it just failed).
void fail_unstarted(std::vector<MemorySchedule>& schedules,
                    const std::vector<MemorySchedule>& started, std::size_t first,
                    const std::string& error) {
  // The running check leaves alone any entry whose state has changed since it was marked.
  const std::int64_t now = now_seconds();
  for (std::size_t i = first; i < started.size(); ++i) {
    auto* s = state::find_schedule(schedules, started[i].pier_path, started[i].op);
    if (s && s->running) apply_run_result(*s, now, false, error);
  }
}

// A start refused because the pier turned busy after the tick looked: the schedule waits.
std::expected<void, std::string> defer_refused(const state::AppHandle& app,
                                               const std::vector<MemorySchedule>& started,
                                               std::size_t index) {
  // The index is passed instead of the schedule, so that a failed save can also settle the ones
  // after it.
  const MemorySchedule& copy = started[index];
  const std::int64_t retry = state::compute_retry_time(now_seconds(), copy.pier_path, copy.op);
  if (auto op = state::normalize_memory_op(copy.op)) {
    state::ShipState& state = app.state();
    bool changed = false;
    {
      auto schedules = state.schedules.lock();
      // The lock was free during the start, so the schedule may have been removed. Then nothing is
      // saved or announced, and just the log line below is sent.
      if (auto* s = state::find_schedule(*schedules, copy.pier_path, *op)) {
        mark_waiting(*s, retry);
        changed = true;
        if (auto saved = state::save_schedules(state, *schedules); !saved) {
          // Counting starts at index + 1: earlier entries have had their start, and this one is
          // already waiting in memory.
          fail_unstarted(*schedules, started, index + 1, saved.error());
          return std::unexpected(saved.error());
        }
      }
    }
    if (changed) state::emit_schedule_updated(app, copy.pier_path, *op);
  }
  state::events::emit_ship_log(
      app, copy.pier_path,
      fmt::format("[zorvek] Scheduled {} is waiting for the ship to become free; "
                  "retrying soon",
                  copy.op));
  return {};
}

}  // namespace

std::expected<void, std::string> run_scheduler_tick(const state::AppHandle& app,
                                                    const StartOperation& start) {
  state::ShipState& state = app.state();
  const std::int64_t now = now_seconds();
  // A private copy that also reserves piers within the tick. With pack and meld both due on a free
  // "/p", pack inserts "/p" and meld then finds it busy, while the shared set stays unchanged.
  std::set<std::string> busy = *state.busy_piers.lock();

  std::vector<MemorySchedule> started;
  std::vector<MemorySchedule> deferred;
  {
    auto schedules = state.schedules.lock();
    for (auto& s : *schedules) {
      if (!is_due(s, now)) continue;
      if (busy.contains(s.pier_path)) {
        mark_waiting(s, state::compute_retry_time(now, s.pier_path, s.op));
        deferred.push_back(s);
      } else {
        s.running = true;
        s.last_status = "running";
        s.last_error.reset();
        busy.insert(s.pier_path);
        started.push_back(s);
      }
    }
    // A tick with nothing due writes no file.
    if (!started.empty() || !deferred.empty()) {
      if (auto saved = state::save_schedules(state, *schedules); !saved) {
        // No start has been made yet, so all marked entries are failed, from 0 on. Deferred ones
        // keep their waiting state.
        fail_unstarted(*schedules, started, 0, saved.error());
        return std::unexpected(saved.error());
      }
    }
  }

  for (const auto& s : started) state::emit_schedule_updated(app, s.pier_path, s.op);
  for (const auto& s : deferred) state::emit_schedule_updated(app, s.pier_path, s.op);

  for (const auto& s : deferred) {
    // The clock is read again, so a slow save shortens the figure: a retry 95 seconds off, seen 7
    // seconds later, would be 88 and is shown as 90.
    const std::int64_t wait = *s.next_run_at - now_seconds();
    state::events::emit_ship_log(
        app, s.pier_path,
        fmt::format("[zorvek] Scheduled {} is waiting for the ship to become free; "
                    "retrying in about {}s",
                    s.op, wait < 91 ? 90 : wait));
  }

  for (std::size_t i = 0; i < started.size(); ++i) {
    const MemorySchedule& s = started[i];
    state::events::emit_ship_log(
        app, s.pier_path,
        fmt::format("[zorvek] Scheduled maintenance due: {} every {} day(s)", s.op,
                    s.interval_days));
    auto begun = start(s.op, s.pier_path, app, state);
    if (begun) continue;
    if (begun.error().pier_busy) {
      // Ends the tick without trying the remaining starts, which defer_refused has already
      // recorded as failed.
      if (auto deferred_again = defer_refused(app, started, i); !deferred_again) {
        return deferred_again;
      }
      continue;
    }
    state::events::emit_ship_log(
        app, s.pier_path,
        fmt::format("[zorvek] Failed to start scheduled {}: {}", s.op, begun.error().text));
    // A start that wrote its own result sets recorded; a second result would announce the same
    // failure twice.
    if (!begun.error().recorded) {
      record_run_result(app, s.pier_path, s.op, false, begun.error().text);
    }
  }
  return {};
}

void run_scheduler_loop(state::AppHandle app, StartOperation start) {
  for (;;) {
    std::expected<void, std::string> ticked;
    try {
      ticked = run_scheduler_tick(app, start);
    } catch (const std::exception& e) {
      // Nothing may end the scheduler thread: an exception is a failed tick like any other.
      ticked = std::unexpected(std::string(e.what()));
    } catch (...) {
      ticked = std::unexpected(std::string("unknown error"));
    }
    if (!ticked)
      platform::write_stderr_line(
          fmt::format("[zorvek] Memory scheduler tick failed: {}", ticked.error()));
    platform::sleep_for(kTickPause);
  }
}

void run_scheduler_loop(state::AppHandle app) {
  run_scheduler_loop(std::move(app), run_memory_op);
}

}  // namespace zorvek::maintenance

/*
 * Guards a pier against two maintenance runs at once and writes a finished run into its schedule.
 * A run claims the pier with mark_maintenance_busy, reads the binary path from the ship records,
 * reports through record_run_result and gives the pier back with clear_maintenance_busy. Busy
 * piers, ship records and schedules each have their own lock, held only inside the function that
 * uses it. The claim has to outlive the recording, or a next run's state could be overwritten.
 */
#include "maintenance/bookkeeping.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/clock.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_owner.hpp"
#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedule_commands.hpp"
#include "state/schedule_fields.hpp"
#include "state/schedules_file.hpp"

namespace zorvek::maintenance {

std::expected<void, StartError> mark_maintenance_busy(state::ShipState& state,
                                                      std::string_view pier_path) {
  const std::string identity = ships::pier_identity(pier_path);
  auto busy = state.busy_piers.lock();
  // A plain set lookup would miss other spellings, because the entries keep their text as given.
  // With "/p" in the set, "/p/" matches no text but has the same identity and is refused.
  const bool marked = std::ranges::any_of(*busy, [&](const std::string& other) {
    return other == pier_path || ships::pier_identity(other) == identity;
  });
  if (marked) {
    return std::unexpected(StartError{
        .text = fmt::format("Maintenance already running for {}", pier_path), .pier_busy = true});
  }
  // Checked with the busy piers locked: a deletion that takes its hold meanwhile finds the mark.
  if (auto free = ships::refuse_if_being_deleted(pier_path); !free) {
    return std::unexpected(StartError{.text = free.error(), .pier_busy = true});
  }
  busy->emplace(pier_path);
  return {};
}

void clear_maintenance_busy(state::ShipState& state, std::string_view pier_path) {
  auto busy = state.busy_piers.lock();
  // Erases by exact text, not by identity: a pier marked as "/p/" stays busy when "/p" is cleared.
  // Pass the same text that was marked.
  busy->erase(std::string(pier_path));
}

std::expected<std::string, std::string> lookup_ship_binary_path(state::ShipState& state,
                                                                std::string_view pier_path) {
  auto ships = state.ship_records.lock();
  if (const auto* ship = state::find_ship(*ships, pier_path)) return ship->binary_path;
  return std::unexpected(fmt::format("No ship found at {}", pier_path));
}

void apply_run_result(state::MemorySchedule& schedule, std::int64_t now, bool success,
                      std::optional<std::string> error) {
  schedule.running = false;
  schedule.last_run_at = now;
  schedule.last_status = success ? "success" : "error";
  schedule.last_error = success ? std::nullopt : std::move(error);
  schedule.next_run_at =
      state::compute_next_run(now, schedule.interval_days, schedule.enabled, schedule.start_time);
}

void record_run_result(const state::AppHandle& app, std::string_view pier_path, std::string_view op,
                       bool success, std::optional<std::string> error) {
  auto lower = state::normalize_memory_op(op);
  if (!lower) return;
  state::ShipState& state = app.state();
  {
    auto schedules = state.schedules.lock();
    auto* schedule = state::find_schedule(*schedules, pier_path, *lower);
    if (!schedule) return;
    apply_run_result(*schedule, now_seconds(), success, std::move(error));
    // Saved under the schedules lock, so no other change slips in between the update and the
    // write. The event waits until the block has released the lock.
    if (!state::save_schedules(state, *schedules)) return;
  }
  state::emit_schedule_updated(app, pier_path, *lower);
}

std::int64_t now_seconds() {
  return std::max<std::int64_t>(0, platform::unix_seconds());
}

}  // namespace zorvek::maintenance

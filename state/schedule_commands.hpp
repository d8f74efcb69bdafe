// Reading and changing the schedule list: the six schedule commands of the page, the default
// schedules of a new ship, and the event that announces every change.
//
// Each change holds the schedules lock from its read to the end of its save, and emits
// `memory-schedule-updated` after the lock is released:
//   change       {"pierPath":…,"op":"pack","success":true}
//   deletion     {"pierPath":…,"op":"pack","success":true,"deleted":true}
//   pier deleted {"pierPath":…,"success":true,"deletedAll":true}
// A failed save is returned (by the commands) with the change left in memory and no event.
// Checks run in this order: the operation ("Invalid memory op: {}"), for a set the interval
// ("interval_days must be greater than 0"), then the ship ("No ship found at {}").
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_handle.hpp"
#include "state/memory_schedule.hpp"

namespace zorvek::state {

class ShipState;

template <typename T>
using Outcome = std::expected<T, std::string>;

// The first schedule with exactly this pier path and (lower-case) operation, or nullptr.
[[nodiscard]] MemorySchedule* find_schedule(std::vector<MemorySchedule>& schedules,
                                            std::string_view pier_path, std::string_view op);

// True when a ship record has exactly this pier path. Takes and releases the ships lock, so it
// is never called with the schedules lock held.
[[nodiscard]] bool check_ship_exists(ShipState& state, std::string_view pier_path);

// `memory-schedule-updated` in its change form (state/events.hpp); a failed emission is
// ignored.
void emit_schedule_updated(const AppHandle& app, std::string_view pier_path, std::string_view op);

[[nodiscard]] Outcome<std::optional<MemorySchedule>> get_memory_schedule(std::string_view pier_path,
                                                                         std::string_view op,
                                                                         ShipState& state);
[[nodiscard]] Outcome<std::vector<MemorySchedule>> get_memory_schedules_for_ship(
    std::string_view pier_path, ShipState& state);
// Also the schedules of piers no longer in the ship list. Never fails.
[[nodiscard]] std::vector<MemorySchedule> list_memory_schedules(ShipState& state);

// Creates or replaces the schedule of its pier and operation. Only `pierPath`, `op`,
// `intervalDays`, `enabled` and `startTime` of the argument count; the run state is the stored
// schedule's, and its next run is kept while it is running.
[[nodiscard]] Outcome<void> set_memory_schedule(const MemorySchedule& schedule,
                                                const AppHandle& app, ShipState& state);
// Removes every schedule of the pier and operation.
[[nodiscard]] Outcome<void> clear_memory_schedule(std::string_view pier_path, std::string_view op,
                                                  const AppHandle& app, ShipState& state);
[[nodiscard]] Outcome<void> clear_all_memory_schedules_for_ship(std::string_view pier_path,
                                                                const AppHandle& app,
                                                                ShipState& state);

// Gives a new ship the four default schedules (pack 00:00, meld 01:00, roll 02:00, chop 03:00,
// daily, enabled), leaving any the pier already has. Saves once when it added one and emits one
// change event per added operation. Called by the boot flows right after they saved a new ship
// record, with no lock held.
[[nodiscard]] Outcome<void> seed_default_schedules(const AppHandle& app, ShipState& state,
                                                   std::string_view pier_path);

}  // namespace zorvek::state

// What every maintenance step shares: the busy mark that keeps one operation or runtime update
// per pier, the runtime a pier's record names, and the recording of a finished run in the pier's
// schedule. A step's lines go to the ship's terminal through `state::events::emit_ship_log`.
//
//   if (auto marked = mark_maintenance_busy(state, pier); !marked) return marked;
//   state::events::emit_ship_log(app, pier, "[zorvek] Starting pack…");
//   ...
//   record_run_result(app, pier, "pack", ok, error);
//   clear_maintenance_busy(state, pier);
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "state/memory_schedule.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

// Why a maintenance start was refused. `pier_busy` is set where the busy mark refuses, so a
// caller tells "another operation holds the pier, try again soon" from a real failure by the
// kind, never by the words: a pier path may itself read "in progress".
// `recorded` is set where the refused start has already written its result into the pier's
// schedule, so the scheduler does not record it a second time.
struct StartError {
  std::string text;
  bool pier_busy = false;
  bool recorded = false;
};

// Marks the pier busy, or refuses with "Maintenance already running for {}" (pier_busy set) when
// the pier, by its identity (ships/pier_identity.hpp), is marked already: another spelling of a
// busy pier is the same pier; "{} is being deleted" (pier_busy set too) while a deletion holds the
// pier or a folder around it. The set keeps the pier text as given. The test and the mark happen
// under one lock: of two starts at once exactly one proceeds.
[[nodiscard]] std::expected<void, StartError> mark_maintenance_busy(state::ShipState& state,
                                                                    std::string_view pier_path);

// Removes the mark; a pier that is not marked is left alone.
void clear_maintenance_busy(state::ShipState& state, std::string_view pier_path);

// The `binaryPath` of the pier's first ship record, or "No ship found at {}".
[[nodiscard]] std::expected<std::string, std::string> lookup_ship_binary_path(
    state::ShipState& state, std::string_view pier_path);

// One `ship-log` line for the pier's terminal. Writes no file: the page echoes the line back to
// be logged. Safe from any thread; a failed emission is ignored.

// The fields a finished run leaves in its schedule: not running, run at `now`, "success" or
// "error" with the error (none on success), the next run planned from `now`.
void apply_run_result(state::MemorySchedule& schedule, std::int64_t now, bool success,
                      std::optional<std::string> error);

// Records a finished run in the first schedule of the pier and operation, saves, and announces
// it. An operation that is not one of the four, or no such schedule, changes nothing; a failed
// save leaves the change in memory and announces nothing.
void record_run_result(const state::AppHandle& app, std::string_view pier_path, std::string_view op,
                       bool success, std::optional<std::string> error);

// Whole Unix seconds of now; 0 for a clock set before 1970.
[[nodiscard]] std::int64_t now_seconds();

}  // namespace zorvek::maintenance

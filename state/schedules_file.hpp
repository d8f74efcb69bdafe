// The schedules file `zorvek_schedules.json` in the data folder: every `MemorySchedule` of every
// pier, in list order, as one JSON array with two-space indentation, rewritten whole after each
// change of the list.
//
//   {
//     auto schedules = state.schedules.lock();
//     schedules->push_back(schedule);
//     auto saved = save_schedules(state, *schedules);   // the lock still held
//   }
//
// Loading repairs what an earlier run or a hand edit left: operation names in any letter case,
// start times in a loose form or missing, a run still marked "running" because the program
// ended during it, an interval of 0 days. The repairs stay in memory until the next save.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/memory_schedule.hpp"

namespace zorvek::state {

class ShipState;

inline constexpr std::string_view kSchedulesFileName = "zorvek_schedules.json";

// Put on a schedule that was still running when the program ended.
inline constexpr std::string_view kRestartedWhileRunning =
    "Zorvek restarted while maintenance was running.";

// The file text of `schedules`.
[[nodiscard]] std::expected<std::string, std::string> format_schedules_file(
    const std::vector<MemorySchedule>& schedules);

// The records of a file text; fails on anything the reader refuses, one bad record included.
[[nodiscard]] Read<std::vector<MemorySchedule>> parse_schedules_file(std::string_view text);

// A loaded record repaired, or nothing when its operation is not one of the four.
[[nodiscard]] std::optional<MemorySchedule> normalize_loaded_schedule(MemorySchedule schedule);

// Writes `schedules` (the locked list itself: the caller holds the schedules lock) to the file,
// replacing it in one step, then saves the ships file and ignores that result. The error is the
// first failing step's text; the list in memory is never rolled back.
[[nodiscard]] std::expected<void, std::string> save_schedules(
    ShipState& state, const std::vector<MemorySchedule>& schedules);

// Fills the schedules list from the file, repaired. A missing, unreadable or refused file gives
// an empty list (one that exists is kept aside before the first save replaces it). Always
// succeeds and prints nothing.
std::expected<void, std::string> load_schedules(ShipState& state);

}  // namespace zorvek::state

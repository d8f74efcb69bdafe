/*
 * Turns the list of schedules into its file and back. A save formats the whole list, writes it and
 * then has the ships file rewritten; a load parses the file, sends the records one by one through
 * the repair step and puts the survivors into the shared state. A file that could not be read is
 * remembered in that state, and the next save passes the note on to the writer.
 */
#include "state/schedules_file.hpp"

#include "state/data_file.hpp"
#include "state/run_times.hpp"
#include "state/schedule_fields.hpp"
#include "state/ship_state.hpp"

namespace zorvek::state {

std::expected<std::string, std::string> format_schedules_file(
    const std::vector<MemorySchedule>& schedules) {
  return format_record_list(schedules, memory_schedule_to_json);
}

Read<std::vector<MemorySchedule>> parse_schedules_file(std::string_view text) {
  return parse_record_list<MemorySchedule>(text, memory_schedule_from_json);
}

std::optional<MemorySchedule> normalize_loaded_schedule(MemorySchedule s) {
  auto op = normalize_memory_op(s.op);
  if (!op) return std::nullopt;
  s.op = std::move(*op);

  // The start time is settled before the next run, which is computed from it further down. A
  // planned next run is asked before the last run.
  if (auto start = normalized_start_time(s.start_time)) {
    s.start_time = std::move(*start);
  } else if (auto from_next = s.next_run_at ? format_local_hhmm(*s.next_run_at) : std::nullopt) {
    s.start_time = std::move(*from_next);
  } else if (auto from_last = s.last_run_at ? format_local_hhmm(*s.last_run_at) : std::nullopt) {
    s.start_time = std::move(*from_last);
  } else {
    s.start_time = kDefaultStartTime;
  }

  // No run survives a restart, so this status is stale. An error text already stored is kept,
  // since it says more than the general one.
  if (s.last_status == "running") {
    s.last_status = "error";
    if (!s.last_error) s.last_error = std::string(kRestartedWhileRunning);
  }
  s.running = false;

  // The commands never store 0 days; one that got into the file by hand would make an enabled
  // schedule due again at every tick, restarting its ship each time.
  if (s.interval_days == 0) s.interval_days = 1;

  if (!s.enabled) {
    s.next_run_at.reset();
  } else if (!s.next_run_at) {
    // Only a missing next run is computed; one in the past stays, so a run missed while the
    // program was down remains due.
    s.next_run_at = compute_next_run(s.last_run_at, s.interval_days, true, s.start_time);
  }
  return s;
}

std::expected<void, std::string> save_schedules(ShipState& state,
                                                const std::vector<MemorySchedule>& schedules) {
  auto text = format_schedules_file(schedules);
  if (!text) return std::unexpected(text.error());
  auto written = write_record_file(state.data_dir, kSchedulesFileName, *text,
                                   state.unreadable_schedules_file, "schedules");
  // Returning here leaves the ships file untouched when the schedules could not be written.
  if (!written) return written;
  save_ships_or_report(state);
  return {};
}

std::expected<void, std::string> load_schedules(ShipState& state) {
  const auto path = state.data_dir / kSchedulesFileName;
  auto read = read_record_file(path, parse_schedules_file);
  std::vector<MemorySchedule> loaded;
  if (read) {
    for (auto& schedule : *read) {
      if (auto repaired = normalize_loaded_schedule(std::move(schedule))) {
        loaded.push_back(std::move(*repaired));
      }
    }
  }
  // Locked only after the file has been read and repaired; the note about an unreadable file below
  // needs the same lock.
  auto schedules = state.schedules.lock();
  *schedules = std::move(loaded);
  if (!read) state.unreadable_schedules_file.remember(path);
  return {};
}

}  // namespace zorvek::state

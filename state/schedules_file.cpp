#include "state/schedules_file.hpp"

#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_status.hpp"
#include "platform/os_error.hpp"
#include "state/data_file.hpp"
#include "state/run_times.hpp"
#include "state/schedule_fields.hpp"
#include "state/ship_state.hpp"

namespace zorvek::state {

std::expected<std::string, std::string> format_schedules_file(
    const std::vector<MemorySchedule>& schedules) {
  Json list = Json::array();
  for (const auto& schedule : schedules) list.push_back(memory_schedule_to_json(schedule));
  try {
    return list.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

Read<std::vector<MemorySchedule>> parse_schedules_file(std::string_view text) {
  if (!base::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  auto root = parse_json_keeping_duplicates(text);
  if (!root) return std::unexpected(root.error());
  if (!root->is_array()) return std::unexpected(invalid_type(*root, "a sequence"));
  std::vector<MemorySchedule> schedules;
  for (const auto& item : *root) {
    auto schedule = memory_schedule_from_json(item);
    if (!schedule) return std::unexpected(schedule.error());
    schedules.push_back(std::move(*schedule));
  }
  return schedules;
}

std::optional<MemorySchedule> normalize_loaded_schedule(MemorySchedule s) {
  auto op = normalize_memory_op(s.op);
  if (!op) return std::nullopt;
  s.op = std::move(*op);

  if (auto start = normalized_start_time(s.start_time)) {
    s.start_time = std::move(*start);
  } else if (auto from_next = s.next_run_at ? format_local_hhmm(*s.next_run_at) : std::nullopt) {
    s.start_time = std::move(*from_next);
  } else if (auto from_last = s.last_run_at ? format_local_hhmm(*s.last_run_at) : std::nullopt) {
    s.start_time = std::move(*from_last);
  } else {
    s.start_time = kDefaultStartTime;
  }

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
    s.next_run_at = compute_next_run(s.last_run_at, s.interval_days, true, s.start_time);
  }
  return s;
}

std::expected<void, std::string> save_schedules(ShipState& state,
                                                const std::vector<MemorySchedule>& schedules) {
  auto text = format_schedules_file(schedules);
  if (!text) return std::unexpected(text.error());
  std::error_code ec;
  std::filesystem::create_directories(state.data_dir, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  if (auto kept = state.unreadable_schedules_file.keep_aside("schedules"); !kept) {
    return std::unexpected(kept.error());
  }
  auto written = platform::write_file_atomic(state.data_dir / kSchedulesFileName, *text);
  if (!written) return std::unexpected(written.error());
  save_ships_or_report(state);
  return {};
}

std::expected<void, std::string> load_schedules(ShipState& state) {
  const auto path = state.data_dir / kSchedulesFileName;
  std::vector<MemorySchedule> loaded;
  bool unreadable = false;
  if (platform::metadata_readable(path)) {
    auto text = read_data_file(path);
    auto parsed =
        text ? parse_schedules_file(*text) : Read<std::vector<MemorySchedule>>(std::unexpected(""));
    if (parsed) {
      for (auto& schedule : *parsed) {
        if (auto repaired = normalize_loaded_schedule(std::move(schedule))) {
          loaded.push_back(std::move(*repaired));
        }
      }
    } else {
      unreadable = true;
    }
  }
  auto schedules = state.schedules.lock();
  *schedules = std::move(loaded);
  if (unreadable) state.unreadable_schedules_file.remember(path);
  return {};
}

}  // namespace zorvek::state

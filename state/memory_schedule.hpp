// One planned maintenance operation for one pier, as a plain record with its JSON form.
//
// Reading (the schedules file and the `schedule` argument of the page): `pierPath`, `op`,
// `intervalDays` and `enabled` are required ("missing field `{}`"); `startTime` defaults to "",
// `running` to false, the rest to none; a repeated key is refused ("duplicate field `{}`");
// unknown keys are ignored; an array of the values in key order (four to ten) is read as well.
// Writing: all ten keys in order, null for what is none. The maintenance subsystem owns what the
// fields mean; this file only moves them in and out of JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "state/json_read.hpp"

namespace zorvek::state {

struct MemorySchedule {
  std::string pier_path;
  std::string op;
  std::uint32_t interval_days = 0;
  bool enabled = false;
  std::string start_time;
  std::optional<std::int64_t> last_run_at;
  std::optional<std::int64_t> next_run_at;
  std::optional<std::string> last_status;
  std::optional<std::string> last_error;
  bool running = false;

  bool operator==(const MemorySchedule&) const = default;
};

[[nodiscard]] Json memory_schedule_to_json(const MemorySchedule& schedule);
[[nodiscard]] Read<MemorySchedule> memory_schedule_from_json(const Json& value);

}  // namespace zorvek::state

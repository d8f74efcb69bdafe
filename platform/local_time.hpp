// The machine's local time zone: the wall-clock date and time of an instant, and the instants
// that a wall-clock date and time name.
//
// Schedules are planned in local time (every day at 03:00 stays at 03:00 across the changes
// between standard and summer time) while every stored time is a Unix instant; these are the
// two questions that planning asks the zone. On Linux the C library's rules answer them, which
// follow `TZ` when it is set; on Windows the system's time zone with its rules for each year.
//
//   auto local = platform::local_date_time(instant);          // nothing outside the range
//   auto named = platform::instants_of_local_time(*local);    // 0, 1 or 2 instants
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zorvek::platform {

// A wall-clock date and time of day in the local zone, to the second.
struct LocalDateTime {
  int year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;   // 0..23
  unsigned minute = 0;
  unsigned second = 0;

  bool operator==(const LocalDateTime&) const = default;
};

// The local date and time of `instant` (Unix seconds) under the offset in force at it; nothing
// when the instant lies outside what the system's zone rules cover.
[[nodiscard]] std::optional<LocalDateTime> local_date_time(std::int64_t instant);

// The instants that `local` names, earliest first: one in the normal case, two when the clocks
// were set back and the time repeats, none when the clocks were set forward over it (or it lies
// outside the rules' range). `local` must be a real calendar date and time of day.
[[nodiscard]] std::vector<std::int64_t> instants_of_local_time(const LocalDateTime& local);

}  // namespace zorvek::platform

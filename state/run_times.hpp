// When a schedule runs: its next run, the instant of a local date and time, the local time of
// day of an instant, and the moment a deferred schedule tries again.
//
// Schedules are planned in local wall-clock time while every stored time is a Unix instant
// (whole seconds); these functions are where the two meet. None of them fails: a time that
// cannot be given (outside the zone rules' range, no instant within two hours) is nothing, and
// a schedule without a next run is never due.
//
//   auto next = compute_next_run(last_run_at, 1, true, "03:00");
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::state {

// Disabled: nothing. Otherwise the start time ("03:00" when it is not valid) on the local date
// `interval_days` calendar days after `last_run_at`'s, also when that lies in the past. Never
// run: today at the start time when that is now or later, else tomorrow at it. Reads the clock
// once, for now and today.
[[nodiscard]] std::optional<std::int64_t> compute_next_run(std::optional<std::int64_t> last_run_at,
                                                           std::uint32_t interval_days,
                                                           bool enabled,
                                                           std::string_view start_time);

// The instant of `date` at hour:minute local. A time the clocks skip moves on minute by minute
// (up to 120 minutes) to the first that exists; a time they repeat gives its first occurrence.
// Nothing for an hour above 23, a minute above 59, or no instant within the 121 minutes.
[[nodiscard]] std::optional<std::int64_t> resolve_local_time(std::chrono::year_month_day date,
                                                             unsigned hour, unsigned minute);

// The local time of day of `instant` as "HH:MM" (seconds cut off), or nothing outside the
// zone rules' range.
[[nodiscard]] std::optional<std::string> format_local_hhmm(std::int64_t instant);

// now + 90 + (stable hash of pier path, op and now) mod 31: 90 to 120 seconds ahead, the same
// in every run, and spread so that schedules deferred together do not retry together.
[[nodiscard]] std::int64_t compute_retry_time(std::int64_t now, std::string_view pier_path,
                                              std::string_view op);

}  // namespace zorvek::state

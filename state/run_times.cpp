/*
 * Works out when a schedule runs next, as Unix seconds, from local calendar dates and a local
 * start time. Dates are moved by whole days and only then turned into an instant, so a change of
 * clock offset does not shift the hour. Each step that cannot be done yields nothing, and the
 * callers pass that on. Retry times are the exception: they are a plain offset from now.
 */
#include "state/run_times.hpp"

#include "base/stable_hash.hpp"
#include "platform/clock.hpp"
#include "platform/local_time.hpp"
#include "state/schedule_fields.hpp"

namespace zorvek::state {

namespace {

using std::chrono::year_month_day;

// Dates are kept to the years the calendar types hold; a plan beyond them is nothing.
constexpr std::int64_t kFarthestDay = 10'000'000;

std::optional<year_month_day> move_days(year_month_day date, std::int64_t days) {
  const std::int64_t from = std::chrono::sys_days(date).time_since_epoch().count();
  const std::int64_t to = from + days;
  // Compared before the date is rebuilt: ten million days is about 27,400 years, which keeps the
  // year within the 32767 that `std::chrono::year` can hold. A 32-bit interval can go far beyond
  // that.
  if (to > kFarthestDay || to < -kFarthestDay) return std::nullopt;
  return year_month_day(std::chrono::sys_days(std::chrono::days(to)));
}

std::optional<year_month_day> local_date_of(std::int64_t instant) {
  auto local = platform::local_date_time(instant);
  if (!local) return std::nullopt;
  return year_month_day(std::chrono::year(local->year), std::chrono::month(local->month),
                        std::chrono::day(local->day));
}

}  // namespace

std::optional<std::int64_t> resolve_local_time(year_month_day date, unsigned hour,
                                               unsigned minute) {
  if (hour > 23 || minute > 59 || !date.ok()) return std::nullopt;
  // A start time that does not exist on that date is moved forward minute by minute, for two hours
  // at most. If clocks jump from 02:00 to 03:00, 02:30 resolves to 03:00 at k = 30.
  for (unsigned k = 0; k <= 120; ++k) {
    const unsigned minutes = hour * 60 + minute + k;
    // The search may cross midnight: 23:59 plus one minute is 1440, which means 00:00 on the next
    // day.
    auto day = move_days(date, minutes / 1440);
    if (!day) return std::nullopt;
    platform::LocalDateTime local{static_cast<int>(day->year()),
                                  static_cast<unsigned>(day->month()),
                                  static_cast<unsigned>(day->day()),
                                  (minutes % 1440) / 60,
                                  minutes % 60,
                                  0};
    auto instants = platform::instants_of_local_time(local);
    // If the local time has several instants, the first one listed is used.
    if (!instants.empty()) return instants.front();
  }
  return std::nullopt;
}

std::optional<std::int64_t> compute_next_run(std::optional<std::int64_t> last_run_at,
                                             std::uint32_t interval_days, bool enabled,
                                             std::string_view start_time) {
  if (!enabled) return std::nullopt;
  // A start time that does not parse counts as 03:00.
  const StartTime at = parse_start_time(start_time).value_or(StartTime{3, 0});
  if (last_run_at) {
    auto last_day = local_date_of(*last_run_at);
    if (!last_day) return std::nullopt;
    // Counts from the local day of the last run, not its time: a run at 17:20 on the 1st with
    // interval 7 gives the 8th at the start time. The result is not compared with now, so it can
    // lie in the past.
    auto day = move_days(*last_day, interval_days);
    if (!day) return std::nullopt;
    return resolve_local_time(*day, at.hour, at.minute);
  }
  const std::int64_t now = platform::unix_seconds();
  auto today = local_date_of(now);
  if (!today) return std::nullopt;
  auto planned = resolve_local_time(*today, at.hour, at.minute);
  if (!planned) return std::nullopt;
  // A start time equal to now still counts as today's; only an earlier one moves to tomorrow.
  if (*planned >= now) return planned;
  auto tomorrow = move_days(*today, 1);
  if (!tomorrow) return std::nullopt;
  return resolve_local_time(*tomorrow, at.hour, at.minute);
}

std::optional<std::string> format_local_hhmm(std::int64_t instant) {
  auto local = platform::local_date_time(instant);
  if (!local) return std::nullopt;
  return format_start_time(StartTime{local->hour, local->minute});
}

// Lands 90 to 120 seconds after `now`, as the remainder adds 0 to 30. Hashing the pier and
// operation spreads out retries that begin together.
std::int64_t compute_retry_time(std::int64_t now, std::string_view pier_path, std::string_view op) {
  base::StableHasher hasher;
  hasher.add(pier_path).add(op).add(now);
  return now + 90 + static_cast<std::int64_t>(hasher.finish() % 31);
}

}  // namespace zorvek::state

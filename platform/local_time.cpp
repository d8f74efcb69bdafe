#include "platform/local_time.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace zorvek::platform {

namespace {

constexpr std::int64_t kDaySeconds = 86'400;

// The local date and time read as if it were universal time: the instant it names under an
// offset of zero.
std::int64_t as_if_universal(const LocalDateTime& local) {
  using namespace std::chrono;
  const sys_days date{year{local.year} / month{local.month} / day{local.day}};
  return std::int64_t{date.time_since_epoch().count()} * kDaySeconds + local.hour * 3600 +
         local.minute * 60 + local.second;
}

}  // namespace

std::vector<std::int64_t> instants_of_local_time(const LocalDateTime& local) {
  // Every instant that shows `local` lies within a day of it read as universal time (no zone is
  // a day away from UTC), and zones change their offset at most once in such a window. So the
  // offsets in force a day before, at and a day after give every candidate; a candidate counts
  // only when the zone really shows `local` at it.
  const std::int64_t naive = as_if_universal(local);
  std::vector<std::int64_t> found;
  for (std::int64_t probe : std::array{naive - kDaySeconds, naive, naive + kDaySeconds}) {
    auto shown = local_date_time(probe);
    if (!shown) continue;
    const std::int64_t candidate = naive - (as_if_universal(*shown) - probe);
    if (std::ranges::find(found, candidate) != found.end()) continue;
    if (local_date_time(candidate) == local) found.push_back(candidate);
  }
  std::ranges::sort(found);
  return found;
}

}  // namespace zorvek::platform

#include "platform/local_time.hpp"

#include <windows.h>

namespace zorvek::platform {

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; SYSTEMTIME ends with the year 30827.
constexpr std::int64_t kSeconds1601To1970 = 11'644'473'600;
constexpr std::int64_t kLastSecond = 910'670'515'199;  // 30827-12-31 23:59:59 UTC

}  // namespace

std::optional<LocalDateTime> local_date_time(std::int64_t instant) {
  if (instant < -kSeconds1601To1970 || instant > kLastSecond) return std::nullopt;
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>(instant + kSeconds1601To1970) * 10'000'000ULL;
  FILETIME file_time{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME universal;
  if (!FileTimeToSystemTime(&file_time, &universal)) return std::nullopt;
  // The dynamic zone carries the rules of every year, so a date in another year is converted
  // under that year's changes of the clock, not this year's.
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
  TIME_ZONE_INFORMATION rules;
  if (!GetTimeZoneInformationForYear(universal.wYear, &zone, &rules)) return std::nullopt;
  SYSTEMTIME local;
  if (!SystemTimeToTzSpecificLocalTime(&rules, &universal, &local)) return std::nullopt;
  return LocalDateTime{local.wYear, local.wMonth,  local.wDay,
                       local.wHour, local.wMinute, local.wSecond};
}

}  // namespace zorvek::platform

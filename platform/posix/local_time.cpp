#include "platform/local_time.hpp"

#include <time.h>

namespace zorvek::platform {

std::optional<LocalDateTime> local_date_time(std::int64_t instant) {
  const auto seconds = static_cast<time_t>(instant);
  if (static_cast<std::int64_t>(seconds) != instant) return std::nullopt;
  // localtime_r need not look at TZ again by itself; tzset makes a changed TZ count.
  tzset();
  struct tm fields {};
  if (localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
  return LocalDateTime{fields.tm_year + 1900, static_cast<unsigned>(fields.tm_mon + 1),
                       static_cast<unsigned>(fields.tm_mday), static_cast<unsigned>(fields.tm_hour),
                       static_cast<unsigned>(fields.tm_min),
                       // A leap second of the "right/" zones reads as the last second.
                       static_cast<unsigned>(fields.tm_sec > 59 ? 59 : fields.tm_sec)};
}

}  // namespace zorvek::platform

/*
 * Checks that sleeping and reading time through the free functions follow an installed
 * ManualClock; each test puts the previous clock back at its end, because the clock is shared by
 * the whole process.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

namespace zorvek::platform {
namespace {

TEST(Clock, ManualClockMakesLongSleepsFree) {
  auto manual = std::make_shared<ManualClock>(std::chrono::system_clock::time_point{} +
                                              std::chrono::seconds(100));
  auto previous = set_clock(manual);
  const auto started = std::chrono::steady_clock::now();
  sleep_for(std::chrono::seconds(21600));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(unix_seconds(), 100 + 21600);
  set_clock(previous);
}

TEST(Clock, UnixSecondsRoundDownBefore1970) {
  auto manual = std::make_shared<ManualClock>(std::chrono::system_clock::time_point{} -
                                              std::chrono::milliseconds(1500));
  auto previous = set_clock(manual);
  // -1.5 s lies between -2 and -1, and rounding down takes the lower.
  EXPECT_EQ(unix_seconds(), -2);
  set_clock(previous);
}

}  // namespace
}  // namespace zorvek::platform

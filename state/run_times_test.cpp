/*
 * Checks the planning functions against instants spelled out in UTC, so the expected values do not
 * depend on the zone conversion under test. A zone fixture sets TZ in SetUp, proves with two probe
 * dates that the change took effect, and puts the old value back in TearDown. Cases with a last
 * run go through one table checker and leave the clock alone, while the never-run cases first pin
 * it with `at`. The retry test needs neither zone nor clock, because its `now` is an argument.
 */
#include "state/run_times.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/local_time.hpp"
#include "tests/support/scoped_clock.hpp"

namespace zorvek::state {
namespace {

using namespace std::chrono;

// Seconds since the epoch for a UTC date and time, by calendar arithmetic alone: utc(1970, 1, 2,
// 0, 0, 5) is 1 * 86,400 + 5 = 86,405.
std::int64_t utc(int y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s = 0) {
  const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
  // The day count is widened before it is multiplied: 24,856 days times 86,400 no longer fits a
  // 32-bit int.
  return std::int64_t{day.time_since_epoch().count()} * 86'400 + h * 3600 + mi * 60 + s;
}

// Runs under one named zone. The zone comes from TZ, which the C library follows at once; where
// the zone cannot change inside a process (Windows, whose build runs these tables once more in a
// process started under each zone) a case not under its zone skips instead of testing another.
class InZone : public ::testing::Test {
 protected:
  // Probes noon UTC in January and in July, because one date alone cannot tell a zone with summer
  // time from a fixed offset. Berlin (1, 2) must read 13 and 14 o'clock. The comparison has no
  // wrap at midnight, so offsets must lie between -12 and 11.
  void use_zone(const char* zone, int january_offset_hours, int july_offset_hours) {
    const char* old = std::getenv("TZ");
    // Copied into a string before TZ is set, since the pointer from getenv may not outlive a
    // change of the environment.
    previous_tz_ = old ? std::optional<std::string>(old) : std::nullopt;
    platform::set_environment_variable("TZ", zone);
    auto jan = platform::local_date_time(utc(2026, 1, 15, 12, 0));
    auto jul = platform::local_date_time(utc(2026, 7, 15, 12, 0));
    if (!jan || !jul || static_cast<int>(jan->hour) != 12 + january_offset_hours ||
        static_cast<int>(jul->hour) != 12 + july_offset_hours) {
      // The skip only returns from this helper. It is called from SetUp, so the framework then
      // leaves out the test body but still runs TearDown, which restores TZ.
      GTEST_SKIP() << "the local zone cannot be set to " << zone << " here";
    }
  }
  // Pins now for the rest of the test; the optional holds the clock until the fixture is destroyed
  // or `at` is called again.
  void at(std::int64_t now) {
    clock_.emplace(
        std::make_shared<platform::ManualClock>(system_clock::time_point{} + seconds(now)));
  }
  void TearDown() override {
    if (previous_tz_) {
      platform::set_environment_variable("TZ", *previous_tz_);
    } else {
      // A TZ that was unset is removed again, because an empty TZ is not the same as none.
      platform::unset_environment_variable("TZ");
    }
  }

 private:
  std::optional<std::string> previous_tz_;
  std::optional<testing::ScopedClock> clock_;
};

// The last run is not optional here: a never-run schedule depends on the clock and has its own
// tests.
struct NextRunCase {
  const char* what;
  std::int64_t last_run_at;
  std::uint32_t interval_days;
  const char* start_time;
  std::int64_t expected;
};

// Runs each row twice, since disabling must give nothing whatever the other values are. EXPECT
// lets the remaining rows run after a mismatch, and `what` names the failing one.
void check_next_runs(const std::vector<NextRunCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(compute_next_run(c.last_run_at, c.interval_days, true, c.start_time), c.expected)
        << c.what;
    EXPECT_EQ(compute_next_run(c.last_run_at, c.interval_days, false, c.start_time), std::nullopt)
        << c.what << " (disabled)";
  }
}

class Berlin : public InZone {
 protected:
  void SetUp() override { use_zone("Europe/Berlin", 1, 2); }
};

TEST_F(Berlin, NextRunKeepsTheLocalTimeAcrossChangesOfTheClock) {
  // Intervals count local calendar days, not 24-hour blocks. In the first row 02:00 UTC is 03:00
  // in winter time, and 03:00 on the next date is already summer time, 01:00 UTC, so 23 hours
  // pass. With 0 days the result may precede the last run: 12:00 local gives 03:00 of the same
  // date.
  check_next_runs({
      {"23 hours across the spring change", utc(2026, 3, 28, 2, 0), 1, "03:00",
       utc(2026, 3, 29, 1, 0)},
      {"25 hours across the autumn change", utc(2026, 10, 24, 1, 0), 1, "03:00",
       utc(2026, 10, 25, 2, 0)},
      {"a week across the spring change", utc(2026, 3, 25, 2, 0), 7, "03:00",
       utc(2026, 4, 1, 1, 0)},
      {"skipped 02:30 runs at 03:00", utc(2026, 3, 28, 12, 0), 1, "02:30", utc(2026, 3, 29, 1, 0)},
      {"repeated 02:30 runs at its first occurrence", utc(2026, 10, 24, 12, 0), 1, "02:30",
       utc(2026, 10, 25, 0, 30)},
      {"23:59 local, daily at 00:30: 31 minutes later", utc(2026, 6, 10, 21, 59), 1, "00:30",
       utc(2026, 6, 10, 22, 30)},
      {"00:10 local, daily at 00:30: the next day", utc(2026, 6, 9, 22, 10), 1, "00:30",
       utc(2026, 6, 10, 22, 30)},
      {"weeks in the past stays in the past", utc(2026, 5, 1, 10, 0), 1, "03:00",
       utc(2026, 5, 2, 1, 0)},
      {"0 days: the start time of the last run's own date", utc(2026, 6, 10, 10, 0), 0, "03:00",
       utc(2026, 6, 10, 1, 0)},
      {"no start time: 03:00", utc(2026, 6, 10, 10, 0), 1, "", utc(2026, 6, 11, 1, 0)},
      {"hour 25: 03:00", utc(2026, 6, 10, 10, 0), 1, "25:00", utc(2026, 6, 11, 1, 0)},
      {"loose form 4:5", utc(2026, 1, 10, 10, 0), 2, "4:5", utc(2026, 1, 12, 3, 5)},
  });
}

TEST_F(Berlin, NeverRunPlansTodayWhileTheStartIsNowOrAhead) {
  at(utc(2026, 6, 10, 10, 0));  // 12:00 local
  EXPECT_EQ(compute_next_run(std::nullopt, 1, true, "13:00"), utc(2026, 6, 10, 11, 0));
  EXPECT_EQ(compute_next_run(std::nullopt, 1, true, "12:00"), utc(2026, 6, 10, 10, 0))
      << "this very second counts for today";
  // 11:59 passed a minute ago, so the plan moves to tomorrow, 09:59 UTC in summer time.
  EXPECT_EQ(compute_next_run(std::nullopt, 1, true, "11:59"), utc(2026, 6, 11, 9, 59));
  EXPECT_EQ(compute_next_run(std::nullopt, 30, true, "11:59"), utc(2026, 6, 11, 9, 59))
      << "the interval plays no part before the first run";
  EXPECT_EQ(compute_next_run(std::nullopt, 1, false, "13:00"), std::nullopt);
}

TEST_F(Berlin, NeverRunOnTheEveOfTheSpringChange) {
  // It is 13:00 local, so 02:30 has passed today. Tomorrow's 02:30 is skipped by the clocks and
  // moves on to 03:00 summer time, which is 01:00 UTC.
  at(utc(2026, 3, 28, 12, 0));
  EXPECT_EQ(compute_next_run(std::nullopt, 1, true, "02:30"), utc(2026, 3, 29, 1, 0));
}

TEST_F(Berlin, ResolveAndFormatLocalTimes) {
  const auto day = year{2026} / 3 / 29;
  EXPECT_EQ(resolve_local_time(day, 1, 59), utc(2026, 3, 29, 0, 59));
  // 02:00, 02:59 and 03:00 share one instant on this date: the first moves on 60 minutes, the
  // second one minute, the third none.
  EXPECT_EQ(resolve_local_time(day, 2, 0), utc(2026, 3, 29, 1, 0));
  EXPECT_EQ(resolve_local_time(day, 2, 59), utc(2026, 3, 29, 1, 0));
  EXPECT_EQ(resolve_local_time(day, 3, 0), utc(2026, 3, 29, 1, 0));
  // 02:00 happens at 00:00 UTC and again at 01:00 UTC on this date; the earlier one is expected.
  EXPECT_EQ(resolve_local_time(year{2026} / 10 / 25, 2, 0), utc(2026, 10, 25, 0, 0));
  // Out-of-range times are refused and not carried over: 24:00 does not become midnight of the
  // next day.
  EXPECT_EQ(resolve_local_time(day, 24, 0), std::nullopt);
  EXPECT_EQ(resolve_local_time(day, 23, 60), std::nullopt);

  EXPECT_EQ(format_local_hhmm(utc(2026, 6, 10, 5, 5, 30)), "07:05");
  EXPECT_EQ(format_local_hhmm(utc(2026, 1, 10, 8, 5, 59)), "09:05");
  // Two instants an hour apart give the same text, so on this date a formatted time does not lead
  // back to one instant.
  EXPECT_EQ(format_local_hhmm(utc(2026, 10, 25, 0, 30)), "02:30");
  EXPECT_EQ(format_local_hhmm(utc(2026, 10, 25, 1, 30)), "02:30");
}

// The other hemisphere: summer time from October to April.
class Sydney : public InZone {
 protected:
  void SetUp() override { use_zone("Australia/Sydney", 11, 10); }
};

TEST_F(Sydney, NextRunKeepsTheLocalTimeAcrossChangesOfTheClock) {
  // Local dates here run ahead of UTC, which exposes day counting on the UTC date. In the first
  // row 16:00 UTC on 3 April is 03:00 on 4 April at +11; 03:00 on 5 April at +10 is 17:00 UTC on 4
  // April, 25 hours later.
  check_next_runs({
      {"25 hours across the April change", utc(2026, 4, 3, 16, 0), 1, "03:00",
       utc(2026, 4, 4, 17, 0)},
      {"23 hours across the October change", utc(2026, 10, 2, 17, 0), 1, "03:00",
       utc(2026, 10, 3, 16, 0)},
      {"skipped 02:30 runs at 03:00", utc(2026, 10, 3, 1, 0), 1, "02:30", utc(2026, 10, 3, 16, 0)},
      {"repeated 02:30 runs at its first occurrence", utc(2026, 4, 4, 1, 0), 1, "02:30",
       utc(2026, 4, 4, 15, 30)},
      {"new year's eve to new year's day", utc(2026, 12, 31, 12, 59), 1, "00:30",
       utc(2026, 12, 31, 13, 30)},
  });
  EXPECT_EQ(format_local_hhmm(utc(2026, 1, 1, 0, 0)), "11:00");
}

TEST(RetryTime, FollowsTheStableHashOfPierOpAndSecond) {
  struct Case {
    std::int64_t now;
    const char* pier;
    const char* op;
    std::int64_t wait;
  };
  // The waits are literals, so a change of the hash shows here. The rows for one ship vary a
  // single input: only the operation (108, 117, 115, 94) or only the second (108 becomes 107). A
  // wait of 104 means a remainder of 14.
  const Case cases[] = {
      {0, "abc", "pack", 104},
      {1'781'000'000, "/home/u/ships/zod", "pack", 108},
      {1'781'000'000, "/home/u/ships/zod", "meld", 117},
      {1'781'000'000, "/home/u/ships/zod", "roll", 115},
      {1'781'000'000, "/home/u/ships/zod", "chop", 94},
      {1'781'000'001, "/home/u/ships/zod", "pack", 107},
      {-5, "C:\\Ships\\sampel-palnet", "pack", 104},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compute_retry_time(c.now, c.pier, c.op), c.now + c.wait) << c.pier << " " << c.op;
  }
  // Remainders 0 to 30 give 90 to 120. ASSERT stops at the first value outside, instead of
  // reporting up to 500 of them.
  for (std::int64_t now = 1'781'000'000; now < 1'781'000'500; ++now) {
    const auto wait = compute_retry_time(now, "/p", "pack") - now;
    ASSERT_GE(wait, 90);
    ASSERT_LE(wait, 120);
  }
}

}  // namespace
}  // namespace zorvek::state

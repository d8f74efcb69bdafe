// The wall clock, the monotonic clock and sleeping, replaceable by tests.
//
// Every wait the system makes (10 s, 60 s, 120 x 500 ms, 21,600 s) and every clock reading goes
// through here, so a test can install a `ManualClock` and make those waits cost nothing.
//
//   platform::sleep_for(std::chrono::milliseconds(800));
//   std::int64_t now = platform::unix_seconds();
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace zorvek::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time since 1970-01-01 00:00 UTC (may be negative on a badly set clock).
  virtual std::chrono::system_clock::time_point now() = 0;
  // A clock that never goes backwards, for measuring waits.
  virtual std::chrono::steady_clock::time_point steady_now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
};

// The real clock.
[[nodiscard]] std::shared_ptr<Clock> system_clock();

// Installs `replacement` (nullptr restores the real clock). Returns the previous one.
std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> replacement);

// Shorthands through the clock in use: the real one unless a test installed another.
void sleep_for(std::chrono::nanoseconds duration);
[[nodiscard]] std::chrono::system_clock::time_point now();
[[nodiscard]] std::chrono::steady_clock::time_point steady_now();
// Whole seconds since 1970-01-01 00:00 UTC, rounded down.
[[nodiscard]] std::int64_t unix_seconds();

// A clock for tests: time moves only when something sleeps on it or the test advances it; every
// sleep returns at once after advancing both clocks by its duration.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start = {});
  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;
  void advance(std::chrono::nanoseconds duration);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// A clock for tests that divides every sleep by `divisor` but keeps real time otherwise.
class FastClock : public Clock {
 public:
  explicit FastClock(int divisor) : divisor_(divisor) {}
  std::chrono::system_clock::time_point now() override;
  std::chrono::steady_clock::time_point steady_now() override;
  void sleep_for(std::chrono::nanoseconds duration) override;

 private:
  int divisor_;
};

}  // namespace zorvek::platform

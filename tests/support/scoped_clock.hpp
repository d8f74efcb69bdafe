// Puts a test clock in place for one scope and the previous clock back at its end.
//
//   testing::ScopedClock clock(std::make_shared<platform::ManualClock>());
#pragma once

#include <memory>

#include "platform/clock.hpp"

namespace zorvek::testing {

class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<platform::Clock> clock)
      : previous_(platform::set_clock(std::move(clock))) {}
  ~ScopedClock() { platform::set_clock(previous_); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<platform::Clock> previous_;
};

}  // namespace zorvek::testing

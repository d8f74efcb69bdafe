/*
 * Keeps one process-wide clock that the free functions read and sleep through, and supplies the
 * real, manual and fast clocks that can be put there. Each free function takes a shared copy from
 * the slot under its mutex and uses it after the lock is released, so a long sleep does not hold
 * up set_clock, and a replaced clock lives until calls already in it return.
 */
#include "platform/clock.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace zorvek::platform {

namespace {

class RealClock : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point steady_now() override {
    return std::chrono::steady_clock::now();
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
};

// Detached threads (watchers, the scheduler, housekeeping) may still sleep or read the clock
// while the program ends, so the clock's globals are never destroyed.
struct ClockSlot {
  std::mutex mutex;
  // Null until the first use or set_clock; both current and set_clock fill it under the mutex.
  std::shared_ptr<Clock> clock;
};

ClockSlot& slot() {
  static ClockSlot* const kSlot = new ClockSlot;
  return *kSlot;
}

std::shared_ptr<Clock> current() {
  ClockSlot& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.clock) s.clock = system_clock();
  return s.clock;
}

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const auto* const kReal = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
  return *kReal;
}

std::chrono::system_clock::time_point now() {
  return current()->now();
}

std::chrono::steady_clock::time_point steady_now() {
  return current()->steady_now();
}

std::shared_ptr<Clock> set_clock(std::shared_ptr<Clock> replacement) {
  ClockSlot& s = slot();
  std::lock_guard lock(s.mutex);
  // The caller gets the real clock rather than null when none was in use yet, so handing the
  // result back later restores what was there.
  auto previous = s.clock ? s.clock : system_clock();
  s.clock = replacement ? std::move(replacement) : system_clock();
  return previous;
}

void sleep_for(std::chrono::nanoseconds duration) {
  current()->sleep_for(duration);
}

std::int64_t unix_seconds() {
  // A plain duration_cast rounds toward zero and would turn -1.5 s into -1; floor gives -2.
  return std::chrono::floor<std::chrono::seconds>(current()->now().time_since_epoch()).count();
}

struct ManualClock::Impl {
  std::mutex mutex;
  std::chrono::system_clock::time_point wall;
  std::chrono::steady_clock::time_point steady;
};

ManualClock::ManualClock(std::chrono::system_clock::time_point start)
    : impl_(std::make_shared<Impl>()) {
  impl_->wall = start;
  impl_->steady = std::chrono::steady_clock::time_point{};
}

std::chrono::system_clock::time_point ManualClock::now() {
  std::lock_guard lock(impl_->mutex);
  return impl_->wall;
}

std::chrono::steady_clock::time_point ManualClock::steady_now() {
  std::lock_guard lock(impl_->mutex);
  return impl_->steady;
}

void ManualClock::sleep_for(std::chrono::nanoseconds duration) {
  advance(duration);
  // Let other threads run, as a real sleep would.
  std::this_thread::yield();
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
  // Both clocks move under one lock; a remainder finer than a clock's own tick is cut off.
  std::lock_guard lock(impl_->mutex);
  impl_->wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
  impl_->steady += std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
}

std::chrono::system_clock::time_point FastClock::now() {
  return std::chrono::system_clock::now();
}
std::chrono::steady_clock::time_point FastClock::steady_now() {
  return std::chrono::steady_clock::now();
}
void FastClock::sleep_for(std::chrono::nanoseconds duration) {
  // Integer division: with a divisor of 10, 800 ms becomes 80 ms. The divisor must not be zero.
  std::this_thread::sleep_for(duration / divisor_);
}

}  // namespace zorvek::platform

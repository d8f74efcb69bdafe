/*
 * Holds the process-wide stall window, the error text built from it, and the byte counting that
 * detects a stall. The window is an atomic, so threads may read it while another replaces it.
 */
#include "platform/http_stall.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "platform/http.hpp"

namespace zorvek::platform {

namespace {

std::atomic<std::int64_t> g_stall_window_ms{
    std::chrono::duration_cast<std::chrono::milliseconds>(kStallWindow).count()};

// "60 s", "1.5 s": the window as a person reads it.
std::string window_text(std::chrono::milliseconds window) {
  if (window.count() % 1000 == 0) return fmt::format("{} s", window.count() / 1000);
  return fmt::format("{} s", static_cast<double>(window.count()) / 1000.0);
}

}  // namespace

std::chrono::milliseconds stall_window() {
  return std::chrono::milliseconds(g_stall_window_ms.load());
}

void set_stall_window(std::optional<std::chrono::milliseconds> window) {
  g_stall_window_ms = window.value_or(kStallWindow).count();
}

std::string stalled_text() {
  return fmt::format("the download stalled: less than {} KiB a second arrived for {}",
                     kStallBytesPerSecond / 1024, window_text(stall_window()));
}

// `needed_` is computed from the clamped `window_`, which is declared first. Even 1 ms needs 1 *
// 1024 / 1000 = 1 byte; with a need of 0 nothing would ever stall.
StallWatch::StallWatch(std::chrono::milliseconds window, Clock::time_point start)
    : window_(std::max(window, std::chrono::milliseconds(1))),
      needed_(static_cast<std::uint64_t>(window_.count()) * kStallBytesPerSecond / 1000),
      mark_(start) {}

bool StallWatch::stalled(Clock::time_point now) {
  // Bytes are judged before time, so a late check still passes when enough has arrived.
  if (bytes_ - mark_bytes_ >= needed_) {
    mark_ = now;
    mark_bytes_ = bytes_;
    return false;
  }
  return now - mark_ >= window_;
}

std::chrono::milliseconds StallWatch::left(Clock::time_point now) const {
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - mark_);
  // Past the window's end the difference is zero or negative, hence the floor.
  return std::max(window_ - passed, std::chrono::milliseconds(1));
}

}  // namespace zorvek::platform

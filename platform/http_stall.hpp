// Telling a slow transfer from a stalled one, for a client that must count the bytes itself.
//
// The watch keeps a mark (a time and the bytes received by then). Once `kStallBytesPerSecond`
// times the window's seconds have arrived since the mark, the mark moves up to now; a transfer
// that reaches the end of a window from its mark without that much has stalled.
//
//   StallWatch watch(stall_window(), now);
//   watch.received(chunk.size());
//   if (watch.stalled(now)) fail(stalled_text());
#pragma once

#include <chrono>
#include <cstdint>

namespace zorvek::platform {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  StallWatch(std::chrono::milliseconds window, Clock::time_point start);

  void received(std::uint64_t bytes) { bytes_ += bytes; }

  // Whether a whole window has passed since the mark with too little received; moves the mark
  // when enough has.
  [[nodiscard]] bool stalled(Clock::time_point now);

  // How long the transfer may now wait for its next bytes before it has stalled (at least 1 ms).
  [[nodiscard]] std::chrono::milliseconds left(Clock::time_point now) const;

 private:
  std::chrono::milliseconds window_;
  std::uint64_t needed_;
  Clock::time_point mark_;
  std::uint64_t bytes_ = 0;
  std::uint64_t mark_bytes_ = 0;
};

}  // namespace zorvek::platform

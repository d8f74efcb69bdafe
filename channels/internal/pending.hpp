// Work on a thread of its own, waited for in steps of the platform clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/thread.hpp"

namespace zorvek::channels::internal {

// A result that a detached thread hands over once its work has returned. The work must own
// everything it touches: a caller that stops waiting leaves it running alone, and its result is
// dropped when it ends.
template <typename R>
class Pending {
 public:
  // Starts `work` on a detached thread (`name` says whose in a report of a failure there). The
  // error is the system's text when no thread could be started.
  [[nodiscard]] static std::expected<Pending, std::string> start(
      std::string name, std::function<std::expected<R, std::string>()> work) {
    Pending pending;
    auto slot = pending.slot_;
    auto started = platform::start_detached(name, [slot, work = std::move(work)] {
      std::expected<R, std::string> result = std::unexpected(std::string("the work failed"));
      try {
        result = work();
      } catch (const std::exception& e) {
        result = std::unexpected(std::string(e.what()));
      }
      std::lock_guard lock(slot->mutex);
      slot->result = std::move(result);
      slot->done.notify_all();
    });
    if (!started) return std::unexpected(started.error());
    return pending;
  }

  // Waits at most `bound` of real time for the result; nothing when the work still runs then.
  [[nodiscard]] std::optional<std::expected<R, std::string>> wait_real(
      std::chrono::milliseconds bound) {
    std::unique_lock lock(slot_->mutex);
    if (!slot_->done.wait_for(lock, bound, [&] { return slot_->result.has_value(); })) {
      return std::nullopt;
    }
    return std::move(*slot_->result);
  }

  // Waits at most `bound` for the result; nothing when the work still runs then. The bound is
  // counted in steps of `kStep`: a short listen for the result, which a quick answer ends at
  // once, and the rest of the step slept through the platform clock, so a test clock shortens
  // the wait while the work still gets real time to run.
  [[nodiscard]] std::optional<std::expected<R, std::string>> wait(std::chrono::milliseconds bound) {
    for (std::chrono::milliseconds waited{0};; waited += kStep) {
      {
        std::unique_lock lock(slot_->mutex);
        if (slot_->done.wait_for(lock, kListen, [&] { return slot_->result.has_value(); })) {
          return std::move(*slot_->result);
        }
      }
      if (waited >= bound) return std::nullopt;
      platform::sleep_for(kStep - kListen);
    }
  }

 private:
  static constexpr std::chrono::milliseconds kStep{100};
  static constexpr std::chrono::milliseconds kListen{25};

  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::expected<R, std::string>> result;
  };
  Pending() : slot_(std::make_shared<Slot>()) {}
  std::shared_ptr<Slot> slot_;
};

}  // namespace zorvek::channels::internal

// Running work that may never end on a detached thread and waiting for it at most a bound.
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

#include "platform/thread.hpp"

namespace zorvek::channels::internal {

// Runs `work` on a thread of its own (`name` says whose in a report of a failure there) and waits
// at most `bound` for it. Nothing when the bound passed first: the work goes on alone and its
// result is dropped when it ends, so it must own everything it touches. The result travels as a
// whole once the work has returned; pass only values that share nothing with the work's thread
// (bytes, texts), never a noun.
template <typename R>
[[nodiscard]] std::optional<std::expected<R, std::string>> wait_bounded(
    std::string name, std::function<std::expected<R, std::string>()> work,
    std::chrono::milliseconds bound) {
  struct Slot {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<std::expected<R, std::string>> result;
  };
  auto slot = std::make_shared<Slot>();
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
  if (!started) return std::expected<R, std::string>(std::unexpected(started.error()));
  std::unique_lock lock(slot->mutex);
  if (!slot->done.wait_for(lock, bound, [&] { return slot->result.has_value(); })) {
    return std::nullopt;
  }
  return std::move(*slot->result);
}

}  // namespace zorvek::channels::internal

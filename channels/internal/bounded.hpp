// Running work that may never end on a detached thread and waiting for it at most a bound.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "channels/internal/pending.hpp"

namespace zorvek::channels::internal {

// Runs `work` on a thread of its own (`name` says whose in a report of a failure there) and waits
// at most `bound` of real time for it. Nothing when the bound passed first: the work goes on
// alone and its result is dropped when it ends, so it must own everything it touches. The result
// travels as a whole once the work has returned; pass only values that share nothing with the
// work's thread (bytes, texts), never a noun.
template <typename R>
[[nodiscard]] std::optional<std::expected<R, std::string>> wait_bounded(
    std::string name, std::function<std::expected<R, std::string>()> work,
    std::chrono::milliseconds bound) {
  auto pending = Pending<R>::start(std::move(name), std::move(work));
  if (!pending) return std::expected<R, std::string>(std::unexpected(pending.error()));
  return pending->wait_real(bound);
}

}  // namespace zorvek::channels::internal

/*
 * Keeps one process-wide wait limit as an atomic count of milliseconds, so a thread can read it
 * while another replaces it.
 */
#include "channels/call_bound.hpp"

#include <fmt/format.h>

#include <atomic>

namespace zorvek::channels {

namespace {

std::atomic<std::int64_t> g_bound_ms{kCallBound.count()};

}  // namespace

std::chrono::milliseconds call_bound() {
  return std::chrono::milliseconds(g_bound_ms.load());
}

void set_call_bound(std::optional<std::chrono::milliseconds> bound) {
  g_bound_ms = bound.value_or(kCallBound).count();
}

std::string no_answer_text() {
  const auto bound = call_bound();
  // 2000 ms reads as "2 seconds", while 1500 ms stays in milliseconds, so nothing is rounded.
  if (bound.count() % 1000 == 0)
    return fmt::format("no answer within {} seconds", bound.count() / 1000);
  return fmt::format("no answer within {} ms", bound.count());
}

}  // namespace zorvek::channels

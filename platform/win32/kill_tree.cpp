#include "platform/kill_tree.hpp"

#include <fmt/format.h>

#include <chrono>

#include "platform/clock.hpp"
#include "platform/run_capture.hpp"

namespace zorvek::platform {

std::expected<void, std::string> kill_process_tree(std::uint32_t pid) {
  auto run = run_capture(taskkill_arguments(pid));
  if (!run) return std::unexpected(fmt::format("Failed to kill process {}: {}", pid, run.error()));
  // taskkill's verdict is not looked at: a process that is already gone is what we wanted.
  sleep_for(std::chrono::milliseconds(800));
  return {};
}

}  // namespace zorvek::platform

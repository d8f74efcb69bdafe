#include "platform/kill_tree.hpp"

#include <fmt/format.h>

#include <optional>

#include "platform/internal/ended_wait.hpp"
#include "platform/run_capture.hpp"

namespace zorvek::platform {

std::expected<void, std::string> kill_process_trees(std::span<const std::uint32_t> pids) {
  std::expected<void, std::string> result;
  std::size_t done = 0;
  for (const auto& run : internal::taskkill_runs(pids)) {
    // Every run is tried even after one could not start: what can be killed still goes.
    const std::uint32_t first = pids[done];
    done += (run.size() - 3) / 2;
    auto ran = run_capture(run);
    if (!ran && result) {
      result = std::unexpected(fmt::format("Failed to kill process {}: {}", first, ran.error()));
    }
    // taskkill's verdict is not looked at: a process that is already gone is what we wanted.
  }
  // The system does not tell the descendants' ids here; the roots are what the caller looks
  // for in the process table afterwards.
  internal::pause_then_wait_until_ended(pids);
  return result;
}

}  // namespace zorvek::platform

// Force-killing a process together with every process it started.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace zorvek::platform {

// Kills the process `pid` and its descendants at once (Windows: `taskkill /F /T /PID <pid>`;
// Linux: SIGKILL to the process and every descendant found in /proc), as `kill_process_trees`
// does for one id: it pauses 800 ms through the clock of platform/clock.hpp so the system can
// release what they held, then waits (at most a few seconds) until the process has ended.
// A process that does not exist, or has already ended, is success; so is this program's own id
// on Linux, which is never signalled. The only error is that the
// kill could not be attempted: "Failed to kill process {pid}: {system error text}".
[[nodiscard]] std::expected<void, std::string> kill_process_tree(std::uint32_t pid);

// Kills every process of `pids` with its descendants at once (Windows: one `taskkill /F /T` with
// a `/PID` for each, in as few runs as the command line allows; Linux: every tree stopped, then
// killed), pauses 800 ms once, then waits (at most a few seconds, by the clock's monotonic time)
// until each killed process has ended, so that a look at the process table right after finds
// none of them. The error, for the first id it concerns, is `kill_process_tree`'s.
[[nodiscard]] std::expected<void, std::string> kill_process_trees(
    std::span<const std::uint32_t> pids);

// The Windows form's command line: `taskkill /F /T /PID <pid>`.
[[nodiscard]] std::vector<std::string> taskkill_arguments(std::uint32_t pid);
[[nodiscard]] std::vector<std::string> taskkill_arguments(std::span<const std::uint32_t> pids);

}  // namespace zorvek::platform

// The wait that follows a forced kill, shared by both systems' forms of `kill_process_trees`.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorvek::platform::internal {

// Pauses 800 ms once, then looks again and again (short sleeps) until none of `pids` runs any
// more, for at most about 5 s of the clock's monotonic time: a process the system does not let go
// of must not hold a stop for ever.
void pause_then_wait_until_ended(std::span<const std::uint32_t> pids);

// The `taskkill_arguments` of `pids`, split into runs whose command lines stay well under
// Windows' 32767-character limit, in the order of `pids`.
[[nodiscard]] std::vector<std::vector<std::string>> taskkill_runs(
    std::span<const std::uint32_t> pids);

}  // namespace zorvek::platform::internal

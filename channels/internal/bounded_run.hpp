// Running a helper program to its end, waiting for it at most the call bound.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "channels/click.hpp"

namespace zorvek::channels::internal {

// Starts `argv` (standard input null, both outputs captured, default flags, no working folder)
// and waits for its end at most the call bound; a program still running then is killed and the
// no-answer text returned. The error is otherwise the system's text for a start that failed.
[[nodiscard]] std::expected<ClickRun, std::string> run_bounded(std::vector<std::string> argv);

}  // namespace zorvek::channels::internal

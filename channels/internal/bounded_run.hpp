// Running a helper program to its end, waiting for it at most a bound.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <vector>

#include "channels/internal/click_run.hpp"
#include "channels/internal/pending.hpp"

namespace zorvek::channels::internal {

// Starts `argv` (standard input null, both outputs captured, default flags, no working folder)
// and waits for its end at most the call bound; a program still running then is killed and the
// no-answer text returned. The error is otherwise the system's text for a start that failed.
[[nodiscard]] std::expected<ClickRun, std::string> run_bounded(std::vector<std::string> argv);

// A program started as `run_bounded` starts it, and its run to the end on a thread of its own;
// a stop asked for on `stop` kills the program.
struct StartedRun {
  std::stop_source stop;
  Pending<ClickRun> result;
};
[[nodiscard]] std::expected<StartedRun, std::string> start_bounded(std::vector<std::string> argv);

}  // namespace zorvek::channels::internal

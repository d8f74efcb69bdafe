// Running a helper program to its end and keeping what it printed.
//
//   auto result = platform::run_capture({"taskkill", "/F", "/T", "/PID", "4242"});
//   if (!result) ...;  // the program could not be started
//   if (result->exit_code == 0) use(result->out);
//
// A caller that cannot wait for ever passes a stop token and asks for a stop when it gives up:
// the program is then killed, and its outputs end with it.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::platform {

struct CapturedRun {
  int exit_code = 0;
  std::string out;  // standard output, bytes as printed
  std::string err;  // standard error, bytes as printed
};

// Starts `argv` (standard input null, no working folder change, default creation flags), reads both
// output streams to their end and waits for the program. A stop asked for on `stop` kills the
// program, at once or as soon as it has started, and the run ends as the killed program's does.
// The error is the system's text for a program that could not be started or waited for.
[[nodiscard]] std::expected<CapturedRun, std::string> run_capture(
    std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env = {},
    std::stop_token stop = {});

}  // namespace zorvek::platform

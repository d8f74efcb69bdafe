// Running a helper program to its end and keeping what it printed.
//
//   auto result = platform::run_capture({"taskkill", "/F", "/T", "/PID", "4242"});
//   if (!result) ...;  // the program could not be started
//   if (result->exit_code == 0) use(result->out);
#pragma once

#include <expected>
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
// output streams to their end and waits for the program. The error is the system's text for a
// program that could not be started or waited for.
[[nodiscard]] std::expected<CapturedRun, std::string> run_capture(
    std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> extra_env = {});

}  // namespace zorvek::platform

// Starting and ending a program of the tests (the stand-in runtime, the headless program) the way
// Wine on a loaded machine needs. Now and then it fails to start a new process at all and answers
// "Internal error." (1359): the program is then started again. Now and then it loses a kill: the
// process is told to end, the call succeeds, and the process lives on: it is then told again.
// Nothing else is retried.
//
//   auto child = testing::start_program(options);
//   testing::end_program(**child);
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "platform/process.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {

inline std::expected<std::unique_ptr<platform::Child>, std::string> start_program(
    const platform::SpawnOptions& options) {
  auto child = platform::spawn(options);
  for (int again = 0; again < 3 && !child && child.error().ends_with("(os error 1359)"); ++again) {
    child = platform::spawn(options);
  }
  return child;
}

// Kills the program and waits for its end, killing it again every 10 s while it lives on; gives
// its exit code.
inline std::expected<int, std::string> end_program(platform::Child& child) {
  const auto ended = [&] {
    auto done = child.try_wait();
    return !done || done->has_value();
  };
  for (int tries = 0; tries < 30 && !ended(); ++tries) {
    (void)child.kill();
    if (eventually(ended, std::chrono::seconds(10))) break;
  }
  return child.wait();
}

}  // namespace zorvek::testing

// Ending a program of the tests (the stand-in runtime, the headless program) the way Wine on a
// loaded machine needs: now and then it loses a kill. The process is told to end, the call
// succeeds, and the process lives on: it is then told again.
//
//   testing::end_program(*child);
#pragma once

#include <chrono>
#include <expected>
#include <string>

#include "platform/process.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {

// Whether the program has ended (or can no longer be asked, which no wait would change).
inline bool has_ended(platform::Child& child) {
  auto done = child.try_wait();
  return !done || done->has_value();
}

// Kills the program and waits for its end, killing it again every 10 s while it lives on; gives
// its exit code.
inline std::expected<int, std::string> end_program(platform::Child& child) {
  const auto ended = [&] { return has_ended(child); };
  for (int tries = 0; tries < 30 && !ended(); ++tries) {
    (void)child.kill();
    if (eventually(ended, std::chrono::seconds(10))) break;
  }
  return child.wait();
}

}  // namespace zorvek::testing

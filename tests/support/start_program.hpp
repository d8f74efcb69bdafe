// Starting a program of the tests (the stand-in runtime, the headless program) the way Wine on a
// loaded machine needs: it now and then fails to start a new process at all and answers
// "Internal error." (1359), and the program is then started again. Nothing else is retried.
//
//   auto child = testing::start_program(options);
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/process.hpp"

namespace zorvek::testing {

inline std::expected<std::unique_ptr<platform::Child>, std::string> start_program(
    const platform::SpawnOptions& options) {
  auto child = platform::spawn(options);
  for (int again = 0; again < 3 && !child && child.error().ends_with("(os error 1359)"); ++again) {
    child = platform::spawn(options);
  }
  return child;
}

}  // namespace zorvek::testing

// Which system a test runs on, for the few checks whose right answer is the system's own: an
// error number, the exit code of a killed program, whether variable names ignore case. It asks
// the platform layer, which CMake builds for one system, so tests need no compiler switch of
// their own; and it asks the one answer that every test starting a program already proves, the
// ".exe" that Windows programs end in.
//
//   const int killed = testing::on_windows() ? 1 : 128 + 9;
#pragma once

#include "platform/runtime_names.hpp"

namespace zorvek::testing {

inline bool on_windows() {
  return platform::executable_suffix() == ".exe";
}

}  // namespace zorvek::testing

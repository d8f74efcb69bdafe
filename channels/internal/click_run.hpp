// What a helper program run to its end leaves: its exit code and both outputs. The click script
// gives it, and so does every other program the channels run with a bound (bounded_run.hpp).
#pragma once

#include <cstdint>
#include <string>

namespace zorvek::channels {

struct ClickRun {
  std::uint32_t exit_code = 0;
  std::string out;  // bytes as printed
  std::string err;
};

}  // namespace zorvek::channels

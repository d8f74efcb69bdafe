// The host's answer to a call that `dispatch_command` did not handle.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace zorvek::app {

[[nodiscard]] inline std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace zorvek::app

// The 42 command names and how each one runs.
#pragma once

#include <span>
#include <string_view>

namespace zorvek::app {

enum class RunsAs { InCall, Task };

struct CommandName {
  std::string_view name;
  RunsAs runs;
};

// Every command the dispatcher handles, in the order of the command table.
[[nodiscard]] std::span<const CommandName> command_names();

// The entry of `name` (compared byte for byte, letter case counting), or nullptr.
[[nodiscard]] const CommandName* find_command(std::string_view name);

}  // namespace zorvek::app

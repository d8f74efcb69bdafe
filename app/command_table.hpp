// The command table: one row per command, read by the dispatcher.
//
// The rows live in one file per subsystem (see app/command_rows.hpp); `command_table` gathers
// them once. A row says everything about its command: its name, whether it runs in call (one at
// a time on the command thread) or as a task (on a worker thread of its own), and its handler,
// which reads the call's arguments and runs the command's body.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/arguments.hpp"
#include "app/call.hpp"
#include "state/app_handle.hpp"

namespace zorvek::app {

enum class RunsAs { InCall, Task };

// Reads the arguments in the row's order (returning the first argument error), then runs the
// command. `name` is the command's own name, for the texts that carry it.
using Handler = std::function<CommandResult(const std::string& name, const ArgumentReader& args,
                                            const state::AppHandle& app)>;

struct CommandRow {
  std::string_view name;
  RunsAs runs;
  Handler handler;
};

// Every row of every subsystem, gathered once.
[[nodiscard]] std::span<const CommandRow> command_table();

// The row of `name` (compared byte for byte, letter case counting), or nullptr.
[[nodiscard]] const CommandRow* find_command(std::string_view name);

// True when `name` is one of the 42 commands.
[[nodiscard]] bool is_command(std::string_view name);

}  // namespace zorvek::app

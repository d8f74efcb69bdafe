// The command table: one row per command (app/command_row.hpp), read by the dispatcher.
//
// The rows live in one file per subsystem (see app/command_rows.hpp); `command_table` gathers
// them once.
#pragma once

#include <span>
#include <string_view>

#include "app/command_row.hpp"

namespace zorvek::app {

// Every row of every subsystem, gathered once.
[[nodiscard]] std::span<const CommandRow> command_table();

// The row of `name` (compared byte for byte, letter case counting), or nullptr.
[[nodiscard]] const CommandRow* find_command(std::string_view name);

// True when `name` is one of the 42 commands.
[[nodiscard]] bool is_command(std::string_view name);

}  // namespace zorvek::app

// One row of the command table: what the dispatcher reads of a command, and what each
// subsystem's file of rows (app/command_rows.hpp) writes.
//
// A row says everything about its command: its name, whether it runs in call (one at a time on
// the command thread) or as a task (on a worker thread of its own), and its handler, which reads
// the call's arguments and runs the command's body.
#pragma once

#include <functional>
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

}  // namespace zorvek::app

// The rows of the command table, one file of rows per subsystem, and what the rows share.
//
// Each command's handler lives in its subsystem's file and reads its arguments first, so the page
// gets the real argument errors:
//
//   {"stop_ship_main", RunsAs::InCall,
//    [](const std::string& name, const ArgumentReader& args,
//       const state::AppHandle& app) -> CommandResult {
//      ZORVEK_ARG(pier, args.text("pierPath"));
//      ZORVEK_ARG(state, managed_state(name, app));
//      return null_reply(ships::stop_ship(*pier, app, **state));
//    }},
//
// Arguments are read in the order of the command's row in the table, then the ship state is
// taken where the command needs it.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_row.hpp"
#include "state/ship_state.hpp"

namespace zorvek::app {

using CommandRows = std::vector<CommandRow>;

// The rows of each subsystem, each in its own file.
[[nodiscard]] CommandRows registry_command_rows();     // app/registry_commands.cpp
[[nodiscard]] CommandRows runtime_command_rows();      // app/runtime_commands.cpp
[[nodiscard]] CommandRows ship_command_rows();         // app/ship_commands.cpp
[[nodiscard]] CommandRows channel_command_rows();      // app/channel_commands.cpp
[[nodiscard]] CommandRows maintenance_command_rows();  // app/maintenance_commands.cpp
[[nodiscard]] CommandRows codec_command_rows();        // app/codec_commands.cpp

// Reads one argument into `var`, or ends the handler with its argument error.
#define ZORVEK_ARG(var, read) \
  auto var = (read);          \
  if (!var) return std::unexpected(std::move(var).error())

// The one `ShipState`, or the error that names the missing `state`.
[[nodiscard]] std::expected<state::ShipState*, std::string> managed_state(
    const std::string& name, const state::AppHandle& app);

// Wraps a body's `std::expected<void, …>` as a null reply.
template <typename E>
[[nodiscard]] CommandResult null_reply(const std::expected<void, E>& done) {
  if (!done) return std::unexpected(done.error());
  return state::Json(nullptr);
}

}  // namespace zorvek::app

/*
 * Joins the subsystems' rows into one table, finds a row by name, and hands handlers the shared
 * ship state or an error.
 */
#include "app/command_table.hpp"

#include <fmt/format.h>

#include "app/command_rows.hpp"

namespace zorvek::app {

namespace {

CommandRows gather_rows() {
  CommandRows table;
  for (auto rows : {registry_command_rows, runtime_command_rows, ship_command_rows,
                    channel_command_rows, maintenance_command_rows, codec_command_rows}) {
    for (auto& row : rows()) table.push_back(std::move(row));
  }
  return table;
}

}  // namespace

// The static is initialised once even under concurrent first calls, and the vector is not changed
// afterwards, so spans and row pointers stay valid for the whole process.
std::span<const CommandRow> command_table() {
  // Never destroyed: the command thread may still read it while the process ends.
  static const auto* table = new CommandRows(gather_rows());
  return *table;
}

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : command_table()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

bool is_command(std::string_view name) {
  return find_command(name) != nullptr;
}

std::expected<state::ShipState*, std::string> managed_state(const std::string& name,
                                                            const state::AppHandle& app) {
  if (!app.shared_state()) {
    return std::unexpected(fmt::format(
        "invalid args `state` for command `{}`: the ship state was not registered", name));
  }
  // The pointer does not own the state; it relies on the handle keeping it alive.
  return app.shared_state().get();
}

}  // namespace zorvek::app

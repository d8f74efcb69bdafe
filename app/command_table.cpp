#include "app/command_table.hpp"

#include <array>

#include "app/dispatch.hpp"

namespace zorvek::app {

namespace {

constexpr std::array<CommandName, 42> kCommands = {{
    {"boot_comet", RunsAs::InCall},
    {"boot_key", RunsAs::Task},
    {"boot_existing", RunsAs::Task},
    {"download_urbit", RunsAs::Task},
    {"restart_ship", RunsAs::InCall},
    {"stop_ship_main", RunsAs::InCall},
    {"ship_stop_jam", RunsAs::InCall},
    {"delete_ship", RunsAs::InCall},
    {"remove_ship", RunsAs::InCall},
    {"is_ship_running", RunsAs::InCall},
    {"get_running_ships", RunsAs::InCall},
    {"send_dojo", RunsAs::InCall},
    {"set_server_nickname", RunsAs::InCall},
    {"set_ship_icon", RunsAs::InCall},
    {"get_platform_info", RunsAs::InCall},
    {"list_public_svg_icons", RunsAs::InCall},
    {"append_ship_log_line", RunsAs::InCall},
    {"open_ship_logs_folder", RunsAs::InCall},
    {"request_access_code", RunsAs::InCall},
    {"conn_get_access_code", RunsAs::InCall},
    {"recode", RunsAs::InCall},
    {"conn_get_version", RunsAs::InCall},
    {"scry_access_code", RunsAs::InCall},
    {"scry_kelvin_version", RunsAs::InCall},
    {"scry_all_versions", RunsAs::InCall},
    {"pack_ship", RunsAs::InCall},
    {"meld_ship", RunsAs::InCall},
    {"roll_ship", RunsAs::InCall},
    {"chop_ship", RunsAs::InCall},
    {"runtime_update", RunsAs::InCall},
    {"refresh_ship_size_command", RunsAs::InCall},
    {"refresh_all_ship_sizes", RunsAs::InCall},
    {"get_memory_schedule", RunsAs::InCall},
    {"get_memory_schedules_for_ship", RunsAs::InCall},
    {"list_memory_schedules", RunsAs::InCall},
    {"set_memory_schedule", RunsAs::InCall},
    {"clear_memory_schedule", RunsAs::InCall},
    {"clear_all_memory_schedules_for_ship", RunsAs::InCall},
    {"jam_atom", RunsAs::InCall},
    {"jam_cell", RunsAs::InCall},
    {"jam_hoon_noun", RunsAs::InCall},
    {"render_sigil", RunsAs::InCall},
}};

}  // namespace

std::span<const CommandName> command_names() {
  return kCommands;
}

const CommandName* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool is_command(std::string_view name) {
  return find_command(name) != nullptr;
}

}  // namespace zorvek::app

/*
 * Checks the gathered command table against a hand-written list of names and run modes. One test
 * compares the two in both directions, so a row added, dropped, doubled or given another run mode
 * fails until the list agrees. The other feeds near misses to the lookup. No handler is run; only
 * its presence is checked.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zorvek::app {
namespace {

// The page's 42 commands and how each runs; only the three long ones are tasks.
const std::map<std::string, RunsAs> kCommands = {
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
};

TEST(CommandTable, EveryCommandHasExactlyOneRowAndNothingElseHasOne) {
  // A map drops a repeated key, so a name listed twice above would show up here as a smaller size.
  ASSERT_EQ(kCommands.size(), 42u);
  std::map<std::string, int> rows;
  for (const auto& row : command_table()) {
    // Counting rather than collecting names exposes duplicates, which find_command would hide by
    // returning the first match.
    ++rows[std::string(row.name)];
    EXPECT_TRUE(kCommands.contains(std::string(row.name))) << row.name << " is no command";
    EXPECT_TRUE(row.handler) << row.name << " has no handler";
  }
  for (const auto& [name, runs] : kCommands) {
    // Indexing inserts 0 for a name without a row, so a missing command reports 0 against 1 and a
    // doubled one 2 against 1.
    EXPECT_EQ(rows[name], 1) << name;
    const CommandRow* row = find_command(name);
    // Fatal, because the next lines dereference row.
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(row->runs, runs) << name;
  }
}

TEST(CommandTable, NamesMatchByteForByte) {
  // Covers changed case, a space on either end, a bare prefix, the empty name, a name outside the
  // table and a real name with one letter added.
  for (const char* name : {"boot_Comet", "BOOT_COMET", "boot_comet ", " boot_comet", "boot", "",
                           "plugin:dialog|open", "clear_all_memory_schedules_for_ships"}) {
    EXPECT_FALSE(is_command(name)) << name;
    EXPECT_EQ(find_command(name), nullptr) << name;
  }
  EXPECT_TRUE(is_command("clear_all_memory_schedules_for_ship"));
}

}  // namespace
}  // namespace zorvek::app

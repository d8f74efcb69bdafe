/*
 * Each test prepares a scratch data folder, starts one or more headless hosts on it, sends
 * commands and then checks replies, exit codes, standard error and the files left behind. A host
 * does its start-up work on the folder it is given, so files are written and dated before it is
 * constructed. Tests that start a second host rely on when the first one ends, so the scopes and
 * the calls to finish are part of what is tested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/app/headless_host.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {
namespace {

const char* const kShips =
    R"([{"name":"~%s","pierPath":"/%s","url":"","accessCode":"","status":"stopped","binaryPath":"/b"}])";

std::string ships_of(const std::string& name) {
  std::string text = kShips;
  // The search restarts at the beginning after each replacement, so a name holding "%s" would keep
  // the loop from ending. With "pel" the two slots become "~pel" and "/pel".
  for (auto pos = text.find("%s"); pos != std::string::npos; pos = text.find("%s")) {
    text.replace(pos, 2, name);
  }
  return text;
}

TEST(Startup, LegacyFilesAreCopiedPelnikFirstAndNeverOverAnExistingFile) {
  auto base = scratch_dir("migrate");
  write_file(base / "pelnik" / "pelnik_ships.json", ships_of("pel"));
  write_file(base / "dunsail" / "dunsail_ships.json", ships_of("dun"));
  write_file(base / "dunsail" / "dunsail_schedules.json", "[]");
  {
    // The inner scope destroys this host before the files are read and before another host starts
    // on the same folder.
    HeadlessHost host(base);
    auto ships = host.call("get_running_ships");
    // Both legacy folders hold a ships file, so a size of 1 shows that the lists are not merged.
    ASSERT_EQ(ships["value"].size(), 1u);
    EXPECT_EQ(ships["value"][0]["name"], "~pel");
    EXPECT_EQ(host.finish(), 0);
  }
  EXPECT_EQ(read_file(base / "zorvek" / "zorvek_ships.json"), ships_of("pel"));
  EXPECT_EQ(read_file(base / "zorvek" / "zorvek_schedules.json"), "[]");
  EXPECT_EQ(read_file(base / "pelnik" / "pelnik_ships.json"), ships_of("pel")) << "legacy stays";

  // With the data folder's own files in place, a newer legacy file changes nothing.
  write_file(base / "pelnik" / "pelnik_schedules.json", "[1]");
  HeadlessHost again(base);
  EXPECT_EQ(again.call("get_running_ships")["value"][0]["name"], "~pel");
  EXPECT_EQ(read_file(base / "zorvek" / "zorvek_schedules.json"), "[]");
}

TEST(Startup, ALegacyNameThatIsAFolderPrintsTheFailedCopy) {
  auto base = scratch_dir("migrate-folder");
  // A directory under the ships file's name exists but cannot be copied as a file, which forces
  // the failure. The host still starts, with no ships.
  std::filesystem::create_directories(base / "pelnik" / "pelnik_ships.json");
  HeadlessHost host(base);
  EXPECT_EQ(host.call("get_running_ships")["value"], Json::array());
  host.finish();
  EXPECT_NE(host.stderr_text().find("[zorvek] Failed to migrate legacy data from "),
            std::string::npos)
      << host.stderr_text();
}

TEST(Startup, OneInstancePerDataFolder) {
  auto base = scratch_dir("single-instance");
  auto other = scratch_dir("single-instance-other");
  HeadlessHost first(base);
  // The answer proves that the first host is up before its rivals start.
  ASSERT_TRUE(first.call("get_platform_info")["ok"].get<bool>());
  HeadlessHost beside(other);
  EXPECT_TRUE(beside.call("get_platform_info")["ok"].get<bool>()) << "another folder may run";
  HeadlessHost second(base);
  EXPECT_EQ(second.finish(), 0);
  std::string said = second.stderr_text();
  std::erase(said, '\r');  // a console in text mode ends lines with CR LF
  EXPECT_EQ(said, "[zorvek] Zorvek is already running for this user; this instance ends.\n");
  EXPECT_TRUE(first.call("get_platform_info")["ok"].get<bool>());
}

TEST(Startup, ARelaunchedInstanceWaitsForTheOldOneToEnd) {
  auto base = scratch_dir("relaunch");
  auto old_instance = std::make_unique<HeadlessHost>(base);
  ASSERT_TRUE(old_instance->call("get_platform_info")["ok"].get<bool>());
  HeadlessHost relaunched(base, std::nullopt, {{"ZORVEK_RELAUNCH", "1"}});
  // The pause lets the relaunched host meet the old one still running; otherwise the old one could
  // end first and no waiting would be tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(old_instance->finish(), 0);
  old_instance.reset();
  EXPECT_TRUE(relaunched.call("get_platform_info")["ok"].get<bool>()) << relaunched.stderr_text();
  EXPECT_EQ(relaunched.stderr_text().find("already running"), std::string::npos);
}

// The start-up prune runs on the housekeeping thread beside the first commands, so the window
// never waits for it; it is over soon after the start.
TEST(Startup, OldShipLogsArePrunedAtStartUp) {
  auto base = scratch_dir("prune-at-start");
  const auto logs = base / "zorvek" / "ship-logs";
  write_file(logs / "old.log.txt", "x");
  write_file(logs / "new.log.txt", "x");
  // Only this file is aged, to 24 * 15 = 360 hours; the other keeps its fresh time and must
  // survive.
  std::filesystem::last_write_time(
      logs / "old.log.txt",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 15));
  HeadlessHost host(base);
  ASSERT_TRUE(host.call("get_platform_info")["ok"].get<bool>());
  EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(logs / "old.log.txt"); }));
  EXPECT_TRUE(std::filesystem::exists(logs / "new.log.txt"));
}

}  // namespace
}  // namespace zorvek::testing

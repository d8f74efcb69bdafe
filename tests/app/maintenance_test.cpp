// The five maintenance commands through the headless host against the stand-in runtime, with
// the program's waits divided by a hundred.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/current_process.hpp"
#include "platform/runtime_processes.hpp"
#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/http_test_server.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Each case gets a base folder and a ship named after it, already known to the host but not
// running, so a maintenance command can be sent without a boot first.
class Maintenance : public ShipHostTest {
 protected:
  void SetUp() override {
    const std::string name = case_name();
    make_base("maintenance-" + name);
    pier_ = (ships_ / name).string();
    fs::create_directories(fs::path(pier_) / ".urb");
    binary_ = fake_urbit::install(base_ / "bin", fake_urbit::runtime_name()).string();
    write_known_ship(name, pier_, binary_);
    // Nothing listens on this port, so a runtime download is refused at once and no case depends
    // on a network.
    const std::string release =
        "http://127.0.0.1:" + std::to_string(platform::testing::closed_loopback_port());
    start_host("100", {{"ZORVEK_TEST_RELEASE_HOST", release}});
    // Removing the ship ends whatever runtime the case left on its pier.
    started_.push_back(pier_);
  }
  void TearDown() override {
    // The parent's clean-up removes the listed ships through the host, so it has to run before the
    // host is ended.
    ShipHostTest::TearDown();
    EXPECT_EQ(finish_host(), 0);
  }

  void script(const std::string& body) { write_stand_in_script(base_ / "bin", body); }

  using ShipHostTest::call;
  // Fills in the case's pier. Declaring `call` here would hide the parent's form with arguments,
  // which the using-declaration above keeps visible.
  Json call(const std::string& cmd) { return call(cmd, Json{{"pierPath", pier_}}); }

  // Endpoint and address lines are left out because a restarted ship writes them at its own pace;
  // with them, checks by position or on the whole list would depend on timing.
  Lines zorvek_lines() {
    Lines lines;
    for (const auto& payload : payloads("ship-log")) {
      const std::string line = payload.value("line", "");
      if (payload.value("pier_path", "") == pier_ && line.starts_with("[zorvek] ") &&
          !line.starts_with("[zorvek] Connection endpoint") &&
          !line.starts_with("[zorvek] Ship URL"))
        lines.push_back(line);
    }
    return lines;
  }

  // Tells ship starts from maintenance runs by the last argument: a start ends with the pier's
  // path, a run with its subcommand, as in `<binary> pack`.
  std::vector<Json> ship_starts() {
    std::vector<Json> out;
    for (const auto& start : fake_urbit::records_of(record_, "start")) {
      if (start["argv"].back() == pier_) out.push_back(start);
    }
    return out;
  }

  std::string pier_, binary_;
};

TEST_F(Maintenance, AnOfflinePackRunsRestartsTheShipAndRefusesASecondStartMeanwhile) {
  // The sleep keeps the pack busy while the five commands below are sent; without it the pack
  // could end first and they would be accepted.
  script("[pack]\nprint packing\nsleep 800\nexit 0\n");
  auto reply = call("pack_ship");
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(reply["value"], nullptr);
  const std::string busy = "Maintenance already running for " + pier_;
  // The refusal covers the whole pier and not one operation: a different command is turned away
  // just like a second pack.
  for (const char* cmd : {"meld_ship", "roll_ship", "chop_ship", "runtime_update", "pack_ship"}) {
    EXPECT_EQ(call(cmd).value("error", ""), busy) << cmd;
  }
  EXPECT_EQ(wait_event("memory-op-done"),
            (Json{{"pier_path", pier_}, {"op", "pack"}, {"success", true}, {"error", nullptr}}));
  const Lines lines = zorvek_lines();
  // At least six, because the restarted ship may add more. The ASSERT guards the indexing that
  // follows.
  ASSERT_GE(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("[zorvek] Warning: ship does not appear to be running."));
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 6),
            (Lines{"[zorvek] Process-based shutdown complete. Proceeding with maintenance op\u2026",
                   "[zorvek] Starting pack on '" + fs::path(pier_).filename().string() +
                       "' \u2014 this may take a few minutes\u2026",
                   "[zorvek] Running: " + binary_ + " pack", "[zorvek] pack complete \u2713",
                   "[zorvek] Restarting ship after maintenance\u2026"}));
  // What the runtime prints reaches the ship log without the `[zorvek]` prefix, so it is searched
  // in the raw payloads and not in `zorvek_lines`.
  const auto packed = payloads("ship-log");
  EXPECT_TRUE(std::any_of(packed.begin(), packed.end(),
                          [](const Json& p) { return p.value("line", "") == "packing"; }));
  EXPECT_EQ(call("is_ship_running")["value"], true);
  // Once released, the pier takes the next operation.
  auto again = call("meld_ship");
  EXPECT_TRUE(again["ok"].get<bool>()) << again.dump();
  // Waits for the second such event, as the first is still the pack's.
  EXPECT_EQ(wait_event("memory-op-done", 2).value("op", ""), "meld");
}

TEST_F(Maintenance, APackOfARunningShipGoesOverItsConnPipe) {
  script("");
  const fs::path pier(pier_);
  auto booted = host().call("boot_comet", Json{{"binaryPath", binary_},
                                               {"pierDir", pier.parent_path().string()},
                                               {"cometName", pier.filename().string()},
                                               {"loomSize", nullptr}}
                                              .dump());
  ASSERT_TRUE(booted["ok"].get<bool>()) << booted.dump();
  std::string conn;
  ASSERT_TRUE(eventually([&] {
    const Json ship = record(pier_);
    // The port is not a string until the endpoint is known, and there may be no record at first.
    // The value is kept because the log line checked below must name this very pipe.
    if (ship.is_object() && ship["connPort"].is_string()) conn = ship["connPort"];
    return !conn.empty();
  }));
  ASSERT_TRUE(call("pack_ship")["ok"].get<bool>());
  EXPECT_EQ(wait_event("memory-op-done"),
            (Json{{"pier_path", pier_}, {"op", "pack"}, {"success", true}, {"error", nullptr}}));
  // The whole list is compared: an offline pack would add shutdown and restart lines here.
  EXPECT_EQ(zorvek_lines(), (Lines{"[zorvek] Starting online pack on '" + pier.filename().string() +
                                       "' via conn.sock\u2026",
                                   "[zorvek] Running online pack via conn pipe " + conn,
                                   "[zorvek] online pack complete \u2713"}));
  EXPECT_EQ(ship_starts().size(), 1u) << "the ship kept running";
  EXPECT_EQ(call("is_ship_running")["value"], true);
}

// The pier's lock names a live process that is no runtime of the pier (its id was reused, say
// after a reboot): it holds nothing. The roll clears the stale locks, runs once, and starts the
// ship again as after any successful run.
TEST_F(Maintenance, RollOfAPierWhoseLockNamesAnUnrelatedProcessRuns) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("version\nwait\n[roll]\nprint rolling\nexit 0\n");
  // The test's own id is sure to belong to a live process, and that process is no runtime of the
  // pier.
  const std::string pid = std::to_string(platform::current_process_id());
  const fs::path lock = fs::path(pier_) / ".urb" / "lock";
  write_file(lock, pid);
  write_file(fs::path(pier_) / ".vere.lock", pid);
  auto reply = call("roll_ship");
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(wait_event("memory-op-done"),
            (Json{{"pier_path", pier_}, {"op", "roll"}, {"success", true}, {"error", nullptr}}));
  // Compared by content and not by existence, because the restarted ship writes a lock of its own
  // in the same place.
  EXPECT_NE(read_file(lock), pid) << "the stale lock went";
  EXPECT_FALSE(fs::exists(fs::path(pier_) / ".vere.lock"));
  std::size_t rolls = 0;
  for (const auto& start : fake_urbit::records_of(record_, "start")) {
    if (start["argv"].back() == "roll") ++rolls;
  }
  EXPECT_EQ(rolls, 1u) << "one attempt, no retry";
  const Lines lines = zorvek_lines();
  EXPECT_TRUE(lines[0].starts_with("[zorvek] Warning: ship does not appear to be running."))
      << "the stale lock does not count as a running ship";
  EXPECT_EQ(call("is_ship_running")["value"], true);
}

TEST_F(Maintenance, ARuntimeUpdateWhoseNextFailsLeavesTheShipStopped) {
  script("[next]\neprint cannot move\nexit 1\n");
  // Goes to the host directly, since the fixture's short form would send the known pier. The
  // unknown one is refused in the reply, before any run begins.
  EXPECT_EQ(host().call("runtime_update", R"({"pierPath":"/nowhere"})").value("error", ""),
            "No ship found at /nowhere");
  auto reply = call("runtime_update");
  // An accepted reply only means that the update has begun; its failure arrives with the event
  // below.
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(
      wait_event("runtime-update-done"),
      (Json{
          {"pier_path", pier_}, {"success", false}, {"error", "`next` exited with exit code: 1"}}));
  const Lines lines = zorvek_lines();
  // Exactly six: two from the shutdown, then the four checked here. A restart after the failure
  // would add a seventh.
  ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[2], "[zorvek] Downloading new urbit runtime...");
  // The failed download does not end the update, which goes on to `next` with the runtime it has.
  // Only the prefix is compared, because the reason that follows is not fixed.
  EXPECT_TRUE(lines[3].starts_with("[zorvek] Download failed, continuing with existing runtime: "));
  EXPECT_EQ(lines[4], "[zorvek] Running: " + binary_ + " next");
  EXPECT_EQ(lines[5], "[zorvek] runtime update failed: `next` exited with exit code: 1");
  EXPECT_TRUE(ship_starts().empty());
  // The update released the pier: an operation right after it is accepted.
  EXPECT_TRUE(call("chop_ship")["ok"].get<bool>());
  // Only the end of the run is awaited, whatever its outcome, so that the clean-up does not meet a
  // chop still under way.
  EXPECT_TRUE(wait_event("memory-op-done").is_object());
}

}  // namespace
}  // namespace zorvek::testing

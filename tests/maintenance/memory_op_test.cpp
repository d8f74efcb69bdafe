// Whole memory operations and runtime updates against the stand-in runtime: the start's choice
// of online or offline, the worker's lines and its end, the busy pier, and the ship started
// again afterwards. Every wait runs on a clock a hundred times faster than the real one.
#include "maintenance/memory_op.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "maintenance/runtime_update.hpp"
#include "maintenance/scheduler.hpp"
#include "platform/runtime_processes.hpp"
#include "runtime/release.hpp"
#include "ships/running_ships.hpp"
#include "ships/start.hpp"
#include "ships/stop.hpp"
#include "state/run_times.hpp"
#include "state/ship_state.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::maintenance {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Json = nlohmann::ordered_json;

// Gives a case its own pier, an installed fake runtime, a stopped ship record and an app whose
// events land in a recording sink. A case writes its script before it starts anything, runs an
// operation, waits for the done event, and then compares three things: the event's payload, the
// ship-log lines, and the runs the fake runtime wrote to its record file.
class Operation : public ::testing::Test {
 protected:
  Operation() : clock_(std::make_shared<platform::FastClock>(100)) {
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A folder per case: the runtime a case started may still be going when the next begins.
    dir_ = testing::scratch_dir("maint-op-" + name_);
    // The folder carries the case's name because start_ship passes the parent folder and the name
    // apart, and both must lead to this same pier.
    pier_ = dir_ / name_;
    fs::create_directories(pier_ / ".urb");
    binary_ = fake_urbit::install(dir_ / "bin", fake_urbit::runtime_name());
    record_ = dir_ / (name_ + ".jsonl");
    state::ShipInfo ship;
    ship.name = name_;
    ship.pier_path = pier();
    ship.binary_path = binary();
    ship.status = state::kStatusStopped;
    state_ = std::make_shared<state::ShipState>(dir_ / ("data-" + name_),
                                                std::vector<state::ShipInfo>{ship});
    // Built here and not in the member list because it needs state_, which exists only after the
    // ship record has been filled in.
    app_.emplace(sink_, state_, dir_, dir_);
  }

  ~Operation() override {
    // Whatever the case started on the pier ends with it.
    (void)ships::end_running_ship(*state_, pier());
    (void)ships::kill_ship_processes_via_powershell(*state_, pier(), binary());
  }

  // The script of both the ship's runs and the offline runs, which run from `bin`. Its lens
  // only answers with errors, so the lens fetchers of a live pier add no `[zorvek]` line.
  void script(const std::string& body) {
    // The body comes last, so a setting repeated there wins, and steps before its first section
    // header belong to "run". The record path may hold blanks, since a setting's value is the
    // whole rest of its line.
    fake_urbit::write_script(dir_ / "bin", "set record " + base::path_to_utf8(record_) +
                                               "\nset lifetime 60\nset lens-fail 1000000\n" + body);
  }

  std::string pier() const { return base::path_to_utf8(pier_); }
  std::string binary() const { return base::path_to_utf8(binary_); }

  std::expected<void, std::string> start_ship() {
    return ships::start_ship(binary(), base::path_to_utf8(dir_), name_, std::nullopt, *app_,
                             *state_);
  }

  // Empty until the ship's conn endpoint is in its record. The port is copied out under the lock;
  // the record itself must exist, as the result of the lookup is used unchecked.
  std::optional<std::string> conn_port() {
    auto ships = state_->ship_records.lock();
    return state::find_ship(*ships, pier())->conn_port;
  }

  // Waits (real time) for the ship's conn pipe to be announced.
  bool wait_for_conn() {
    return testing::eventually([&] { return conn_port().has_value(); });
  }

  // An empty result means the event did not come in time, so cases assert on it before they read
  // the payload.
  std::optional<testing::RecordedEvent> wait_done(std::string_view event) {
    return sink_->wait_for(event, std::chrono::seconds(30));
  }

  // The `[zorvek]` lines but those of the ship's own output watchers, which come at their pace.
  Lines zorvek_lines() const {
    Lines lines;
    for (const auto& event : sink_->events_named("ship-log")) {
      const std::string line = event.payload.at("line");
      if (line.starts_with("[zorvek] ") && !line.starts_with("[zorvek] Connection endpoint: ") &&
          !line.starts_with("[zorvek] Ship URL "))
        lines.push_back(line);
    }
    return lines;
  }

  // The lines with the shutdown's own lines, whose timings vary, left out.
  Lines worker_lines() const {
    Lines lines;
    for (const auto& line : zorvek_lines()) {
      if (!line.starts_with("[zorvek] Process-based shutdown") &&
          !line.starts_with("[zorvek] Starting shutdown") &&
          !line.starts_with("[zorvek] Shutdown signal sent"))
        lines.push_back(line);
    }
    return lines;
  }

  // Every recorded run of the fake runtime, offline runs as well as the ship's own, in the order
  // they were recorded.
  std::vector<Json> starts() const { return fake_urbit::records_of(record_, "start"); }
  std::vector<Json> ship_starts() const {
    std::vector<Json> ships;
    for (const auto& start : starts()) {
      // The ship's own run has the pier path as its last argument. An offline run ends in the
      // operation's name, as in {binary, "meld"}, and is left out.
      if (start["argv"].back() == pier()) ships.push_back(start);
    }
    return ships;
  }

  // The ship's starts once there are `count` of them (a started runtime records itself at its
  // own pace), or all there are after a generous wait.
  std::vector<Json> ship_starts_reaching(std::size_t count) const {
    (void)testing::eventually([&] { return ship_starts().size() >= count; });
    return ship_starts();
  }

  bool registered() {
    auto running = state_->running_ships.lock();
    return !running->empty();
  }

  bool busy() { return state_->busy_piers.lock()->contains(pier()); }

  // The first member, so the fast clock is in place before the others are built and goes after
  // they are destroyed.
  testing::ScopedClock clock_;
  std::string name_;
  fs::path dir_, pier_, binary_, record_;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
};

// Only the beginning of the line: the cases match it with starts_with.
const std::string kNotRunning = "[zorvek] Warning: ship does not appear to be running.";

// The keys stand in the order the worker sends them, because ordered_json objects are equal only
// when their keys come in the same order.
Json done_payload(const std::string& pier, const std::string& op, bool success, Json error) {
  return Json{{"pier_path", pier}, {"op", op}, {"success", success}, {"error", error}};
}

// The online path leaves the ship alone: one request over the conn pipe, no offline run and no
// restart.
TEST_F(Operation, AnOnlinePackOfARunningShipKeepsItRunning) {
  script("");
  ASSERT_TRUE(start_ship());
  // An online operation works through the conn pipe, so the pipe has to be announced before the
  // operation starts.
  ASSERT_TRUE(wait_for_conn());
  // Capitals are accepted; the payload and the log lines below carry the name in lower case.
  ASSERT_TRUE(run_memory_op("PACK", pier(), *app_, *state_));
  auto done = wait_done("memory-op-done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, done_payload(pier(), "pack", true, nullptr));
  EXPECT_EQ(zorvek_lines(),
            (Lines{"[zorvek] Starting online pack on '" + name_ + "' via conn.sock\u2026",
                   "[zorvek] Running online pack via conn pipe " + *conn_port(),
                   "[zorvek] online pack complete \u2713"}));
  // Asks the runtime's own record whether the pack request arrived, so the case does not rest on
  // the log lines alone.
  const auto requests = fake_urbit::records_of(record_, "conn");
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const Json& r) { return r["kind"] == "pack"; }));
  EXPECT_EQ(ship_starts().size(), 1u) << "the ship was never stopped";
  EXPECT_TRUE(registered());
  EXPECT_FALSE(busy());
}

// The fake closes the conn pipe without a reply, which fails the online meld at its first read: 0
// of the 5 header bytes. The offline meld then exits with 0, so the operation as a whole counts as
// a success and its error is null.
TEST_F(Operation, AFailedOnlineMeldFallsBackToOneOfflineRunAndStartsTheShipAgain) {
  script("set replies close\n[meld]\nprint melded\nexit 0\n");
  ASSERT_TRUE(start_ship());
  ASSERT_TRUE(wait_for_conn());
  ASSERT_TRUE(run_memory_op("meld", pier(), *app_, *state_));
  auto done = wait_done("memory-op-done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, done_payload(pier(), "meld", true, nullptr));
  const std::string why = "Failed to read meld response header: end of data after 0 of 5 bytes";
  Lines expected{"[zorvek] Starting online meld on '" + name_ + "' via conn.sock\u2026",
                 "[zorvek] online meld failed: " + why,
                 "[zorvek] online meld failed; falling back to offline maintenance mode\u2026",
                 "[zorvek] Running: " + binary() + " meld",
                 "[zorvek] offline meld complete \u2713",
                 "[zorvek] Restarting ship after maintenance\u2026"};
  // This ship was running and had to be shut down for the offline run, so the shutdown's own lines
  // are filtered out before the exact comparison.
  EXPECT_EQ(worker_lines(), expected);
  // Stopped over its conn pipe, melded offline, started again: never two runtimes at once.
  ASSERT_EQ(ship_starts_reaching(2).size(), 2u);
  const auto runs = starts();
  // Three runs: the ship, the offline meld, the ship again. ship_starts sees the first and the
  // last, hence 2 there and 3 here.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1]["argv"], (Json{binary(), "meld"}));
  EXPECT_EQ(ship_starts_reaching(2).size(), 2u);
  EXPECT_TRUE(registered());
}

// Both attempts run the same [chop] section and exit with 3, so the final error holds the same
// text twice. The ship is stopped at the outset, which is why the log opens with the not-running
// warning.
TEST_F(Operation, ChopFailingTwiceEndsInTheEmergencyRestartAndItsError) {
  script("[chop]\nexit 3\n");
  ASSERT_TRUE(run_memory_op("chop", pier(), *app_, *state_));
  auto done = wait_done("memory-op-done");
  ASSERT_TRUE(done);
  const std::string e = "`urbit chop` exited with exit code: 3";
  const std::string error =
      "chop failed twice. Ship has been restarted. First error: " + e + "; Second error: " + e;
  EXPECT_EQ(done->payload, done_payload(pier(), "chop", false, error));
  const Lines got = zorvek_lines();
  ASSERT_GE(got.size(), 3u);
  EXPECT_TRUE(got[0].starts_with(kNotRunning)) << got[0];
  EXPECT_EQ(got[2],
            "[zorvek] Starting chop on '" + name_ + "' \u2014 this may take a few minutes\u2026");
  EXPECT_EQ(got[3], "[zorvek] chop attempt 1 of 2\u2026");
  // Counts the countdown lines wherever they fall in the log: five in the whole operation.
  EXPECT_EQ(
      std::count_if(got.begin(), got.end(),
                    [](const std::string& l) { return l.find("seconds remaining") != l.npos; }),
      5);
  // The failure is logged after the emergency restart, so the last two lines are read from the
  // end, whatever number of lines came before.
  EXPECT_EQ(got.back(), "[zorvek] chop failed: " + error);
  EXPECT_EQ(got[got.size() - 2], "[zorvek] Emergency restart initiated after failed chop attempts");
  // The emergency restart started the ship; the worker does not start it a second time.
  EXPECT_EQ(ship_starts_reaching(1).size(), 1u);
  EXPECT_TRUE(registered());
  EXPECT_FALSE(busy());
}

// The sleep keeps the first pack going while five more starts are tried: four memory operations
// and one runtime update. Each must be refused because the pier is still marked busy.
TEST_F(Operation, ASecondStartWhileOneRunsIsRefusedAndNothingElseStarts) {
  script("[pack]\nsleep 800\nexit 0\n");
  ASSERT_TRUE(run_memory_op("pack", pier(), *app_, *state_));
  const std::string refusal = "Maintenance already running for " + pier();
  for (const char* op : {"pack", "meld", "roll", "chop"}) {
    auto again = run_memory_op(op, pier(), *app_, *state_);
    ASSERT_FALSE(again) << op;
    EXPECT_EQ(again.error().text, refusal);
    EXPECT_TRUE(again.error().pier_busy);
  }
  // A runtime update respects the same busy mark as the memory operations, but its error is the
  // bare text, without a pier_busy flag.
  EXPECT_EQ(runtime_update(pier(), *app_, *state_).error(), refusal);
  ASSERT_TRUE(wait_done("memory-op-done"));
  // Waits for the restarted ship to record itself, so the total on the next line already includes
  // it: 1 pack + 1 restart = 2.
  EXPECT_EQ(ship_starts_reaching(1).size(), 1u);
  EXPECT_EQ(starts().size(), 2u) << "one pack and the restart after it";
  EXPECT_FALSE(busy());
  // Released at the end: the next start is accepted.
  sink_->clear();
  ASSERT_TRUE(run_memory_op("chop", pier(), *app_, *state_));
  // The sink was cleared above, so this finds the chop's event and not the one left by the first
  // pack.
  auto done = wait_done("memory-op-done");
  ASSERT_TRUE(done);
  // The script gives no [chop] section, so the runtime falls back to default_section, which prints
  // a line and exits with 0.
  EXPECT_EQ(done->payload["success"], true) << done->payload.dump();
}

// The operation's name is checked before the pier: "defrag" on an unknown pier is refused for its
// name. "Meld" passes that check and fails on the pier instead. The name is not trimmed, so "
// pack" is invalid. None of these refusals reports the pier as busy.
TEST_F(Operation, RefusalsComeInTheirOrderAndLeaveThePierFree) {
  struct Case {
    std::string op, pier, error;
  } cases[] = {
      {" pack", pier(), "Invalid memory op:  pack"},
      {"defrag", "/nowhere", "Invalid memory op: defrag"},
      {"Meld", "/nowhere", "No ship found at /nowhere"},
  };
  for (const auto& c : cases) {
    auto refused = run_memory_op(c.op, c.pier, *app_, *state_);
    ASSERT_FALSE(refused) << c.op;
    EXPECT_EQ(refused.error().text, c.error);
    EXPECT_FALSE(refused.error().pier_busy);
  }
  {
    // The block releases the record lock before the next operation starts, which has to look up
    // the pier in the same records.
    auto ships = state_->ship_records.lock();
    state::ShipInfo root;
    root.pier_path = "/";
    ships->push_back(root);
  }
  // The "/" pier now has a record, so the refusal comes from the next check: a root path has no
  // parent folder to run in.
  EXPECT_EQ(run_memory_op("pack", "/", *app_, *state_).error().text,
            "Could not determine pier parent directory");
  EXPECT_EQ(runtime_update("/nowhere", *app_, *state_).error(), "No ship found at /nowhere");
  // A refused start leaves no trace: no busy mark, no event and no run of the runtime.
  EXPECT_TRUE(state_->busy_piers.lock()->empty());
  EXPECT_TRUE(sink_->events().empty());
  EXPECT_TRUE(starts().empty());
}

TEST_F(Operation, ADueScheduleRunsThroughTheSchedulerAndRecordsItsResult) {
  script("[roll]\nexit 0\n");
  {
    state::MemorySchedule roll;
    roll.pier_path = pier();
    roll.op = "roll";
    roll.interval_days = 1;
    roll.enabled = true;
    roll.start_time = "02:00";
    // A time far in the past, so the schedule is due at the first tick.
    roll.next_run_at = 1;
    state_->schedules.lock()->push_back(roll);
  }
  // The tick gets run_memory_op as its starter, so the whole operation runs and not a stub.
  ASSERT_TRUE(run_scheduler_tick(*app_, run_memory_op));
  auto done = wait_done("memory-op-done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, done_payload(pier(), "roll", true, nullptr));
  // Read without a further wait: the schedule's result must already be stored when the done event
  // goes out.
  const state::MemorySchedule roll = state_->schedules.lock()->front();
  EXPECT_FALSE(roll.running);
  EXPECT_EQ(roll.last_status, "success");
  EXPECT_EQ(roll.last_error, std::nullopt);
  // A missing next run counts as 0 and fails the comparison, so this also checks that a new time
  // was set.
  EXPECT_GT(roll.next_run_at.value_or(0), roll.last_run_at.value_or(0));
  EXPECT_EQ(ship_starts_reaching(1).size(), 1u);
  const auto runs = starts();
  // The ship was stopped before the roll, so the first run is the roll itself and the second is
  // the ship's start after it.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0]["argv"], (Json{binary(), "roll"}));
}

// The release host on a closed loopback port: the download fails and `next` runs with the
// runtime that is there.
class Update : public Operation {
 protected:
  // Runs after the base constructor and again for each case, so a host set by an earlier case does
  // not carry over.
  Update() {
    runtime::set_release_host("http://127.0.0.1:" +
                              std::to_string(platform::testing::closed_loopback_port()));
  }
};

// A download that cannot be made is no failure of the update: `next` runs with the old runtime,
// the ship starts, and the payload reports success.
TEST_F(Update, AFailedDownloadGoesOnWithTheExistingRuntimeAndRestartsAfterNext) {
  script("[next]\nprint moved\nexit 0\n");
  ASSERT_TRUE(runtime_update(pier(), *app_, *state_));
  auto done = wait_done("runtime-update-done");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, (Json{{"pier_path", pier()}, {"success", true}, {"error", nullptr}}));
  const Lines got = zorvek_lines();
  ASSERT_EQ(got.size(), 7u) << ::testing::PrintToString(got);
  EXPECT_TRUE(got[0].starts_with(kNotRunning));
  EXPECT_EQ(got[2], "[zorvek] Downloading new urbit runtime...");
  // Compared by its beginning, since the reason for the failed connection follows it.
  EXPECT_TRUE(got[3].starts_with("[zorvek] Download failed, continuing with existing runtime: "))
      << got[3];
  EXPECT_EQ(
      Lines(got.begin() + 4, got.end()),
      (Lines{"[zorvek] Running: " + binary() + " next", "[zorvek] runtime update complete \u2713",
             "[zorvek] Restarting ship after runtime update\u2026"}));
  EXPECT_EQ(ship_starts_reaching(1).size(), 1u);
  EXPECT_EQ(starts()[0]["argv"], (Json{binary(), "next"}));
  EXPECT_FALSE(busy());
  auto ships = state_->ship_records.lock();
  // With nothing downloaded, the ship's record keeps the runtime it had.
  EXPECT_EQ(ships->front().binary_path, binary());
}

// When `next` itself fails, the worker stops there: it reports the exit code, does not start the
// ship, and still frees the pier.
TEST_F(Update, NextFailingLeavesTheShipStopped) {
  script("[next]\nexit 1\n");
  ASSERT_TRUE(runtime_update(pier(), *app_, *state_));
  auto done = wait_done("runtime-update-done");
  ASSERT_TRUE(done);
  const std::string error = "`next` exited with exit code: 1";
  EXPECT_EQ(done->payload, (Json{{"pier_path", pier()}, {"success", false}, {"error", error}}));
  EXPECT_EQ(zorvek_lines().back(), "[zorvek] runtime update failed: " + error);
  EXPECT_TRUE(ship_starts().empty());
  EXPECT_FALSE(registered());
  EXPECT_FALSE(busy());
}

// The release host serves an archive whose runtime is no program: the download lands beside the
// pier and becomes the record's runtime, `next` still runs the runtime from before, and the start
// afterwards, with the new file, fails.
TEST_F(Update, ADownloadedRuntimeBecomesTheRecordsButNextRunsTheOneFromBefore) {
  // A well-formed archive whose single file has the runtime's name but plain text inside, so
  // unpacking works and only launching it can fail.
  const std::string archive = runtime::testing::gzip(
      runtime::testing::TarBuilder()
          .file(std::string(platform::runtime_executable_name()), "not a program")
          .finish());
  // Only the release archive's path is answered with the archive; a request for anything else gets
  // a 404. The bytes are captured by value, so the handler owns its copy.
  platform::testing::LoopbackHttpServer server([archive](const platform::testing::Request& r) {
    if (r.path ==
        "/urbit/vere/releases/latest/download/" + std::string(platform::release_archive_name()))
      return platform::testing::Reply::ok(archive);
    return platform::testing::Reply::status("HTTP/1.1 404 Not Found");
  });
  // Replaces the closed port from the fixture's constructor, and must come before runtime_update
  // starts the download.
  runtime::set_release_host(server.base_url());
  script("[next]\nexit 0\n");
  ASSERT_TRUE(runtime_update(pier(), *app_, *state_));
  auto done = wait_done("runtime-update-done");
  ASSERT_TRUE(done);
  // The download goes into the pier's parent folder, not into "bin", so the old runtime stays in
  // place for `next`.
  const std::string downloaded =
      base::path_to_utf8(dir_ / base::path_from_utf8(platform::runtime_executable_name()));
  // `next` succeeded, yet the update is reported as failed, because the start with the downloaded
  // file did not work.
  EXPECT_EQ(done->payload["success"], false);
  const std::string error = done->payload["error"];
  EXPECT_TRUE(
      error.starts_with("Runtime update succeeded but restart failed: Failed to launch "
                        "urbit: "))
      << error;
  const Lines got = zorvek_lines();
  ASSERT_EQ(got.size(), 8u) << ::testing::PrintToString(got);
  EXPECT_EQ(got[3], "[zorvek] Runtime downloaded to " + downloaded);
  EXPECT_EQ(got[4], "[zorvek] Running: " + binary() + " next");
  // The payload's error is a fixed opening plus the reason, while the log line has the reason
  // alone, so the opening is cut off before comparing.
  EXPECT_EQ(got[7],
            "[zorvek] restart failed: " +
                error.substr(std::string("Runtime update succeeded but restart failed: ").size()));
  EXPECT_EQ(starts()[0]["argv"], (Json{binary(), "next"}));
  EXPECT_FALSE(sink_->events_named("download-progress").empty());
  auto ships = state_->ship_records.lock();
  // The record keeps the downloaded runtime even though the start with it failed.
  EXPECT_EQ(ships->front().binary_path, downloaded);
}

}  // namespace
}  // namespace zorvek::maintenance

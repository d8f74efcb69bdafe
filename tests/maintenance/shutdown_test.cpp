#include "maintenance/shutdown.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/process.hpp"
#include "platform/runtime_processes.hpp"
#include "state/ship_state.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/stub_child.hpp"

namespace zorvek::maintenance {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A running record of one pier, the sink for its lines, and a clock on which the half-second
// polls cost nothing.
class Shutdown : public ::testing::Test {
 protected:
  // clock is declared ahead of clock_, so it already holds the manual clock when it is passed on
  // here. Swapping the two declarations would hand over a pointer that is not yet constructed.
  Shutdown() : clock_(clock) {
    dir_ = testing::scratch_dir("maint-shutdown");
    pier_ = dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // CTest runs these cases side by side: each case's pier gets a folder of its own, so no case
    // sees another's runtime.
    fs::create_directories(pier_ / ".urb");
    // The record starts with its run-time fields filled in, so that
    // expect_stopped_and_unregistered can tell a cleared field from one that was never set. The
    // pid is just a value in the record, as the fixture starts no process.
    state::ShipInfo zod;
    zod.name = "zod";
    // pier() reads pier_, which has to be set by now. The cases pass this same text to the
    // shutdown, so it matches the record.
    zod.pier_path = pier();
    zod.status = state::kStatusRunning;
    zod.pid = 4242;
    zod.url = "http://localhost:8080";
    zod.loopback_port = 12321;
    state_ = std::make_shared<state::ShipState>(dir_ / "data", std::vector<state::ShipInfo>{zod});
    app_.emplace(sink_, state_, dir_, dir_);
  }

  std::string pier() const { return base::path_to_utf8(pier_); }

  Lines lines() const {
    Lines out;
    for (const auto& event : sink_->events_named("ship-log"))
      out.push_back(event.payload.at("line"));
    return out;
  }

  // The callable captures this in order to count into jam_calls_, so it must not outlive the
  // fixture. It only gives its answer and sends nothing to a process.
  JamShutdown jam_answering(std::expected<void, std::string> answer) {
    return [this, answer] {
      ++jam_calls_;
      return answer;
    };
  }

  // The ship's record itself stays in the list; what goes is its url, pid and loopback port, along
  // with its entries in the running and channel lists.
  void expect_stopped_and_unregistered() {
    EXPECT_TRUE(state_->running_ships.lock()->empty());
    EXPECT_TRUE(state_->stdin_channels.lock()->empty());
    // The guard is kept in a variable because zod below refers into the locked list. The two
    // checks above need their locks for one expression only.
    auto ships = state_->ship_records.lock();
    const state::ShipInfo& zod = ships->front();
    EXPECT_EQ(zod.status, state::kStatusStopped);
    EXPECT_FALSE(zod.pid);
    EXPECT_EQ(zod.url, "");
    EXPECT_FALSE(zod.loopback_port);
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  testing::ScopedClock clock_;
  fs::path dir_, pier_;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
  int jam_calls_ = 0;
};

// The last line of each shutdown case below, whether the ship exited, was killed or was not
// running in the first place.
const std::string kComplete =
    "[zorvek] Process-based shutdown complete. Proceeding with maintenance op\u2026";

TEST_F(Shutdown, AShipThatIsNotRunningGetsTheWarningAndNoJam) {
  const auto start = clock->steady_now();
  // The record says running and has a pid, but there is no entry in running_ships and no lock
  // file. The record alone does not make the ship count as running.
  EXPECT_TRUE(shutdown_for_maintenance(pier(), *app_, jam_answering({})));
  EXPECT_EQ(jam_calls_, 0);
  // An unmoved clock shows that no poll or wait took place.
  EXPECT_EQ(clock->steady_now(), start);
  const Lines got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(
      got[0].starts_with("[zorvek] Warning: ship does not appear to be running. If it was "
                         "previously hard-killed, the pier state may be dirty"));
  EXPECT_TRUE(got[0].ends_with("then stop it cleanly and retry."));
  EXPECT_EQ(got[1], kComplete);
  // Even with nothing to stop, the outdated record is brought to stopped.
  expect_stopped_and_unregistered();
}

TEST_F(Shutdown, ARegisteredShipThatAlreadyExitedIsClearedAfterOnePoll) {
  // The entry in running_ships is what makes the ship count as running here. With no lock file and
  // no runtime process behind it, both waits find nothing left at their first poll.
  state_->running_ships.lock()->push_back({pier(), std::make_shared<testing::StubChild>()});
  // The sender is registered so that its removal can be checked at the end. The receiver stays in
  // scope until then, so the channel keeps both its ends during the shutdown.
  auto [sender, receiver] = base::make_channel<std::string>();
  state_->stdin_channels.lock()->push_back({pier(), std::move(sender)});
  // A failed exit request does not end the shutdown: its text goes into a log line, the waits
  // still run and the result is a success.
  EXPECT_TRUE(shutdown_for_maintenance(
      pier(), *app_,
      jam_answering(std::unexpected("Conn pipe is not available for this ship yet"))));
  EXPECT_EQ(
      lines(),
      (Lines{"[zorvek] Starting shutdown for maintenance\u2026",
             "[zorvek] Shutdown using jam failed: Conn pipe is not available for this ship "
             "yet; will wait for process to exit or force-kill",
             "[zorvek] Process-based shutdown: worker exited after ~500ms, waiting for "
             "launcher\u2026",
             "[zorvek] Process-based shutdown: all urbit processes exited after ~500ms \u2713",
             kComplete}));
  expect_stopped_and_unregistered();
}

// A registered ship whose lock stays: the lock wait runs out, the process wait ends at once (the
// lock names a live process that is no runtime of the pier), and the lock is left alone.
TEST_F(Shutdown, ALockThatStaysRunsTheLockWaitOut) {
  const std::string pid = std::to_string(platform::current_process_id());
  testing::write_file(pier_ / ".urb" / "lock", pid);
  state_->running_ships.lock()->push_back({pier(), std::make_shared<testing::StubChild>()});
  EXPECT_TRUE(shutdown_for_maintenance(pier(), *app_, jam_answering({})));
  // The two waits count separately: the first gives up at 30 s, which is 60 half-second polls, and
  // the second then reports ~500ms for its own single poll rather than 30.5 s.
  EXPECT_EQ(
      lines(),
      (Lines{"[zorvek] Starting shutdown for maintenance\u2026",
             "[zorvek] Shutdown signal sent using jam",
             "[zorvek] Process-based shutdown: worker did not exit after 30s \u2014 "
             "escalating\u2026",
             "[zorvek] Process-based shutdown: all urbit processes exited after ~500ms \u2713",
             kComplete}));
  // Lock files are removed by force on the path that kills processes, which this case does not
  // reach. A roll, by contrast, clears such a lock in its own preflight.
  EXPECT_EQ(testing::read_file(pier_ / ".urb" / "lock"), pid);
}

// A lock naming a live process that is no runtime of the pier (an id reused after a reboot) does
// not make the ship count as running: no exit request, no waits.
TEST_F(Shutdown, ALockOfAProcessThatIsNoRuntimeOfThePierIsNoRunningShip) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  testing::write_file(pier_ / ".urb" / "lock", std::to_string(platform::current_process_id()));
  EXPECT_TRUE(shutdown_for_maintenance(pier(), *app_, jam_answering({})));
  // No exit request is made although the record says running and a lock file exists, because the
  // process named in the lock is not a runtime of this pier.
  EXPECT_EQ(jam_calls_, 0);
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_TRUE(lines()[0].starts_with("[zorvek] Warning: ship does not appear to be running."));
  EXPECT_EQ(lines()[1], kComplete);
  expect_stopped_and_unregistered();
}

// A runtime that ignores the exit request is force-killed, and only then is its lock removed.
TEST_F(Shutdown, ARuntimeThatStaysIsKilledBeforeItsLockGoes) {
  const auto runtime = fake_urbit::install(dir_ / "bin", fake_urbit::runtime_name());
  fake_urbit::write_script(dir_ / "bin", "set shutdown ignore\nwait\n");
  platform::SpawnOptions options;
  options.argv = {base::path_to_utf8(runtime), "-t", pier()};
  options.stdin_kind = platform::StdioKind::Null;
  auto child = platform::spawn(options);
  ASSERT_TRUE(child);
  const auto lock = pier_ / ".urb" / "lock";
  // The runtime writes its lock itself, some time after the spawn. Waiting for the file makes sure
  // the shutdown below meets a ship that is really up.
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(lock); }));
  state_->ship_records.lock()->front().binary_path = base::path_to_utf8(runtime);
  // GTEST_SKIP returns from the test at once, so the child has to be killed and waited for first
  // or it would stay behind.
  if (auto listed = platform::list_processes(); !listed) {
    (void)(*child)->kill();
    (void)(*child)->wait();
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  // Ownership becomes shared between running_ships and this test. The shutdown drops its entry,
  // and this pointer keeps the child object alive so that its id can be read afterwards.
  std::shared_ptr<platform::Child> shared = std::move(*child);
  state_->running_ships.lock()->push_back({pier(), shared});
  EXPECT_TRUE(shutdown_for_maintenance(pier(), *app_, jam_answering({})));
  const std::string id = std::to_string(shared->id());
  // Both 30-second waits run out one after the other before anything is killed. The id line names
  // just this child, and the lock goes last, once its owner is dead.
  EXPECT_EQ(lines(),
            (Lines{"[zorvek] Starting shutdown for maintenance\u2026",
                   "[zorvek] Shutdown signal sent using jam",
                   "[zorvek] Process-based shutdown: worker did not exit after 30s \u2014 "
                   "escalating\u2026",
                   "[zorvek] Process-based shutdown: processes still alive after 30s \u2014 "
                   "force-killing\u2026",
                   "[zorvek] Debug: live urbit process ids before escalation: " + id,
                   "[zorvek] Forcibly removing stale lock file\u2026", kComplete}));
  EXPECT_FALSE(fs::exists(lock));
  expect_stopped_and_unregistered();
}

TEST_F(Shutdown, RestartWithNoProcessesWaitsTwoSecondsAndReturnsTheRestart) {
  const auto start = clock->steady_now();
  auto result = restart_after_maintenance(pier(), "", *app_, [] {
    return std::expected<void, std::string>(std::unexpected("No ship found at that path"));
  });
  EXPECT_EQ(result.error(), "No ship found at that path");
  // The clock moves only by the waits made on it, so the difference is exactly two seconds and any
  // further poll would show.
  EXPECT_EQ(clock->steady_now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace zorvek::maintenance

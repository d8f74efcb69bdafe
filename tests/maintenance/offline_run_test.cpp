#include "maintenance/offline_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/runtime_processes.hpp"
#include "state/ship_state.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::maintenance {
namespace {

namespace fs = std::filesystem;

// A stopped pier with the stand-in runtime installed as the record's runtime, a sink for the
// lines, and a clock on which the 10 s and 60 s waits cost nothing.
class Offline : public ::testing::Test {
 protected:
  // The manual clock is installed in the initializer list, before anything else in the fixture
  // exists. As clock_ is also the first member declared, it is the last one destroyed, so the
  // other members never outlive it.
  Offline() : clock_(std::make_shared<platform::ManualClock>()) {
    dir_ = testing::scratch_dir("maint-offline");
    pier_ = dir_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The runtime listing knows a pier by its folder's name, and CTest runs these cases side by
    // side: each case's pier gets a name of its own, so no case sees another's runtime.
    fs::create_directories(pier_ / ".urb");
    binary_ = fake_urbit::install(dir_ / "bin", fake_urbit::runtime_name());
    record_ = dir_ / "records.jsonl";
    // The state starts with no ship records: the operations get the runtime and the pier as
    // arguments, so these cases need none.
    state_ = std::make_shared<state::ShipState>(dir_ / "data", std::vector<state::ShipInfo>{});
    // app_ is an optional because it can only be built here, once dir_ and state_ have their
    // values. sink_ is ready by then through its member initializer.
    app_.emplace(sink_, state_, dir_, dir_);
  }

  // Its lens only answers with errors, so the lens fetchers of a restarted pier add no
  // `[zorvek]` line.
  void script(const std::string& body) {
    // The set lines go ahead of body, since body opens with a section header such as [pack] and
    // they have to stay outside that section.
    const std::string text =
        "set record " + base::path_to_utf8(record_) + "\nset lens-fail 1000000\n" + body;
    fake_urbit::write_script(dir_ / "bin", text);
    fake_urbit::write_script(pier_, text);
  }

  std::string pier() const { return base::path_to_utf8(pier_); }
  std::string binary() const { return base::path_to_utf8(binary_); }

  // The `[zorvek]` lines so far (the runtime's own lines arrive from the pumps at their pace).
  std::vector<std::string> zorvek_lines() const {
    std::vector<std::string> lines;
    for (const auto& event : sink_->events_named("ship-log")) {
      const std::string line = event.payload.at("line");
      if (line.starts_with("[zorvek] ")) lines.push_back(line);
    }
    return lines;
  }

  // Matches the whole line and keeps asking until eventually gives up, since a line printed by the
  // runtime may reach the sink after the operation has returned.
  bool saw_line(const std::string& line) const {
    return testing::eventually([&] {
      for (const auto& event : sink_->events_named("ship-log")) {
        if (event.payload.at("line") == line) return true;
      }
      return false;
    });
  }

  std::vector<nlohmann::ordered_json> starts() const {
    return fake_urbit::records_of(record_, "start");
  }

  testing::ScopedClock clock_;
  fs::path dir_, pier_, binary_, record_;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
};

// The counter is passed by pointer so that copies of the callable still count into the test's own
// variable, which has to outlive them. An answer of {} is a successful restart.
EmergencyRestart restart_answering(std::expected<void, std::string> answer, int* calls) {
  return [answer, calls]() {
    ++*calls;
    return answer;
  };
}

TEST(ExitStatus, DecimalOrHexWhenTheTopBitIsSet) {
  EXPECT_EQ(exit_status_text(3), "exit code: 3");
  // 137 is 0x89, so its bit 7 is set but bit 31 of the int is clear, and it stays decimal.
  EXPECT_EQ(exit_status_text(137), "exit code: 137");
  // As a 32-bit int this value is -1073741819. The negative sign is the set top bit, and the text
  // shows the same bits as unsigned hex in lower case.
  EXPECT_EQ(exit_status_text(static_cast<int>(0xC0000005u)), "exit code: 0xc0000005");
}

TEST_F(Offline, PackRunsTheRecordRuntimeWithNullInputAndItsOutputReachesThePage) {
  script("[pack]\nprint packed ${PIER}\neprint warn\nexit 0\n");
  ASSERT_TRUE(run_offline_op_with_retry("pack", binary(), pier(), *app_, {}));
  // Comparing the whole list also shows that a pack logs no attempt lines, although it goes
  // through the retrying entry point.
  EXPECT_EQ(zorvek_lines(), std::vector<std::string>{"[zorvek] Running: " + binary() + " pack"});
  // Lines from the runtime's stderr carry the [stderr] prefix, while stdout lines arrive bare, as
  // "rolled" does in the roll cases.
  EXPECT_TRUE(saw_line("[stderr] warn"));
  const auto started = starts();
  ASSERT_EQ(started.size(), 1u);
  // The argument list is compared whole, so any argument beyond the operation's name would fail
  // here. The outer parentheses keep the comma inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(started[0]["argv"], (nlohmann::ordered_json{binary(), "pack"}));
}

TEST_F(Offline, ThePierCopyRunsWhenPresent) {
  // Both runtimes exist now, and the call below still passes the one in bin. The path in the
  // Running line is what shows that the pier's copy took its place.
  const auto copy = fake_urbit::install(pier_, fake_urbit::pier_copy_name());
  script("[meld]\nexit 0\n");
  ASSERT_TRUE(run_offline_op("meld", binary(), pier(), *app_));
  EXPECT_EQ(zorvek_lines(),
            std::vector<std::string>{"[zorvek] Running: " + base::path_to_utf8(copy) + " meld"});
}

TEST_F(Offline, MissingRuntimeAndFailingExitGiveTheirTexts) {
  auto missing = run_offline_op("pack", base::path_to_utf8(dir_ / "nowhere"), pier(), *app_);
  ASSERT_FALSE(missing);
  // Only the start of the text is fixed, because the rest depends on why the system could not
  // start the program.
  EXPECT_TRUE(missing.error().starts_with("Failed to start `pack`: ")) << missing.error();
  script("[meld]\ncrash 5\n");
  auto failed = run_offline_op_with_retry("meld", binary(), pier(), *app_, {});
  EXPECT_EQ(failed.error(), "`urbit meld` exited with exit code: 5");
  // This count covers both calls above: the missing program could not write a record, and the
  // failed meld wrote one.
  EXPECT_EQ(starts().size(), 1u);  // pack and meld are never retried
}

TEST_F(Offline, ChopFailingTwiceCountsDownAndRestartsTheShip) {
  script("[chop]\nexit 3\n");
  int restarts = 0;
  auto result =
      run_offline_op_with_retry("chop", binary(), pier(), *app_, restart_answering({}, &restarts));
  // The script exits with 3 on each launch, so both attempts give this same text and it appears
  // twice in the final error.
  const std::string e = "`urbit chop` exited with exit code: 3";
  EXPECT_EQ(result.error(), "chop failed twice. Ship has been restarted. First error: " + e +
                                "; Second error: " + e);
  EXPECT_EQ(restarts, 1);
  const std::string run = "[zorvek] Running: " + binary() + " chop";
  // The 60-second wait is reported in steps of 10, from 50 down to 10. That gives five lines and
  // none for zero, where the line for attempt 2 follows instead.
  EXPECT_EQ(zorvek_lines(),
            (std::vector<std::string>{
                "[zorvek] chop attempt 1 of 2\u2026", run, "[zorvek] chop attempt 1 failed: " + e,
                "[zorvek] Waiting 60 seconds before retry\u2026",
                "[zorvek] Retry waiting\u2026 50 seconds remaining",
                "[zorvek] Retry waiting\u2026 40 seconds remaining",
                "[zorvek] Retry waiting\u2026 30 seconds remaining",
                "[zorvek] Retry waiting\u2026 20 seconds remaining",
                "[zorvek] Retry waiting\u2026 10 seconds remaining",
                "[zorvek] chop attempt 2 of 2 after 60-second wait\u2026", run,
                "[zorvek] chop attempt 2 also failed: " + e,
                "[zorvek] Both chop attempts failed. Initiating emergency restart\u2026",
                "[zorvek] Emergency restart initiated after failed chop attempts"}));
}

TEST_F(Offline, AFailedEmergencyRestartIsReported) {
  script("[chop]\nexit 3\n");
  int restarts = 0;
  auto result = run_offline_op_with_retry(
      "chop", binary(), pier(), *app_,
      restart_answering(std::unexpected("No ship found at that path"), &restarts));
  // After a restart that fails, the error carries the restart's own text in place of the two
  // attempts' errors.
  EXPECT_EQ(
      result.error(),
      "chop failed twice and emergency restart encountered error: No ship found at that path");
  EXPECT_EQ(zorvek_lines().back(), "[zorvek] Emergency restart failed: No ship found at that path");
}

TEST_F(Offline, RollGetsAnOpenInputPipeAndClearsStaleLocks) {
  script("[roll]\nprint rolled\nexit 0\n");
  // The first lock holds a number far above the process ids Linux hands out (at most 4194304) and
  // the second is empty, so neither names a live process.
  testing::write_file(pier_ / ".urb" / "lock", "999999999");
  testing::write_file(pier_ / ".vere.lock", "");
  ASSERT_TRUE(run_offline_op("roll", binary(), pier(), *app_));
  EXPECT_FALSE(fs::exists(pier_ / ".urb" / "lock"));
  EXPECT_FALSE(fs::exists(pier_ / ".vere.lock"));
  EXPECT_EQ(zorvek_lines(),
            (std::vector<std::string>{
                "[zorvek] Roll preflight: final cleanup of processes and lock files\u2026",
                "[zorvek] Roll preflight: waiting 10s after shutdown before starting roll\u2026",
                "[zorvek] Running: " + binary() + " roll"}));
  EXPECT_TRUE(saw_line("rolled"));
}

// The lock names a process that still runs but is no runtime of this pier (its id was reused,
// say after a reboot): it holds nothing, so the stale locks go and the roll runs.
TEST_F(Offline, RollClearsALockWhoseProcessIsNoRuntimeOfThePier) {
  // Telling this test's process from a runtime of the pier takes a working process listing, so the
  // case is skipped where there is none.
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("[roll]\nprint rolled\nexit 0\n");
  // The test's own id is certain to belong to a live process for the whole case, and that process
  // is not a runtime.
  const std::string pid = std::to_string(platform::current_process_id());
  testing::write_file(pier_ / ".urb" / "lock", pid);
  testing::write_file(pier_ / ".vere.lock", pid);
  auto result = run_offline_op("roll", binary(), pier(), *app_);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(fs::exists(pier_ / ".urb" / "lock"));
  EXPECT_FALSE(fs::exists(pier_ / ".vere.lock"));
  ASSERT_EQ(starts().size(), 1u);
  EXPECT_EQ(starts()[0]["argv"].back(), "roll");
  EXPECT_TRUE(saw_line("rolled"));
}

}  // namespace
}  // namespace zorvek::maintenance

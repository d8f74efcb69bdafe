/*
 * Checks the busy mark, the binary lookup, the ship log event and the recording of run results
 * against a real ShipState in a scratch directory. The fixture fixes the clock and gathers emitted
 * events in a recording sink, so times and payloads can be compared exactly. Schedule results are
 * checked in three places: in memory, in the events and in the saved file.
 */
#include "maintenance/bookkeeping.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_owner.hpp"
#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedules_file.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::maintenance {
namespace {

// The instant the manual clock stands at; last_run_at and the expected next run are both worked
// out from it.
constexpr std::int64_t kNow = 1'781'200'000;

class Bookkeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.emplace(std::make_shared<platform::ManualClock>(std::chrono::system_clock::time_point{} +
                                                           std::chrono::seconds(kNow)));
    state_ = std::make_shared<state::ShipState>(testing::scratch_dir("bookkeeping") / "data");
    // Two records share the pier path, so a lookup that took any record but the first would return
    // the wrong binary.
    for (const char* binary : {"/bin/first", "/bin/second"}) {
      state::ShipInfo ship;
      ship.pier_path = "/p";
      ship.binary_path = binary;
      state_->ship_records.lock()->push_back(ship);
    }
    app_.emplace(sink_, state_, "", "");
  }

  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  // Optional because the handle needs state_, which does not exist before SetUp has built it.
  std::optional<state::AppHandle> app_;
  std::optional<testing::ScopedClock> clock_;
};

TEST_F(Bookkeeping, OneBusyMarkPerPier) {
  ASSERT_TRUE(mark_maintenance_busy(*state_, "/p"));
  auto again = mark_maintenance_busy(*state_, "/p");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, "Maintenance already running for /p");
  EXPECT_TRUE(again.error().pier_busy);
  // Another spelling of the pier is the same pier, refused under its own text.
  for (const char* other : {"/p/", "//p", "/./p", "/q/../p"}) {
    SCOPED_TRACE(other);
    auto spelled = mark_maintenance_busy(*state_, other);
    ASSERT_FALSE(spelled);
    EXPECT_EQ(spelled.error().text, std::string("Maintenance already running for ") + other);
  }
  EXPECT_TRUE(mark_maintenance_busy(*state_, "/p2")) << "another pier";
  // Cleared by the text it was marked with; only then can the spelling "/p/" take the pier, and it
  // is that spelling the set holds afterwards.
  clear_maintenance_busy(*state_, "/p");
  clear_maintenance_busy(*state_, "/never-marked");
  EXPECT_TRUE(mark_maintenance_busy(*state_, "/p/"));
  EXPECT_EQ(*state_->busy_piers.lock(), (std::set<std::string>{"/p/", "/p2"}))
      << "the set keeps the texts as given";
}

// A deletion that holds a folder keeps maintenance off every pier at or inside it, as it would
// never see a run that marked its pier busy after it looked; the mark is not left behind.
TEST_F(Bookkeeping, NoPierIsMarkedBusyInsideAFolderBeingDeleted) {
  {
    // The hold lives until the end of this block, and its destruction is what ends the deletion
    // for the checks that follow.
    auto deleting = ships::hold_for_deletion(ships::pier_identity("/p"));
    for (const char* pier : {"/p", "/p/", "/p/inner"}) {
      SCOPED_TRACE(pier);
      auto refused = mark_maintenance_busy(*state_, pier);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().text, std::string(pier) + " is being deleted");
      EXPECT_TRUE(refused.error().pier_busy) << "a scheduled run tries again later";
    }
    EXPECT_TRUE(mark_maintenance_busy(*state_, "/p2")) << "another pier";
  }
  EXPECT_TRUE(mark_maintenance_busy(*state_, "/p")) << "the deletion has ended";
  // Only the two accepted marks are here: the refused "/p/" and "/p/inner" left no entry, and "/p"
  // comes from the call after the deletion.
  EXPECT_EQ(*state_->busy_piers.lock(), (std::set<std::string>{"/p", "/p2"}));
}

TEST_F(Bookkeeping, BinaryPathOfTheFirstRecord) {
  EXPECT_EQ(lookup_ship_binary_path(*state_, "/p"), "/bin/first");
  EXPECT_EQ(lookup_ship_binary_path(*state_, "/q").error(), "No ship found at /q");
}

TEST_F(Bookkeeping, ShipLogLinesCarryTheLineAndPierUnchanged) {
  // The quotes in the pier path must come out escaped in the JSON, while the multi-byte check mark
  // must pass through byte for byte.
  state::events::emit_ship_log(*app_, "/p \"q\"", "[zorvek] pack complete \xE2\x9C\x93");
  auto events = sink_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "ship-log");
  EXPECT_EQ(events[0].payload.dump(),
            "{\"line\":\"[zorvek] pack complete \xE2\x9C\x93\",\"pier_path\":\"/p \\\"q\\\"\"}");
}

TEST_F(Bookkeeping, RunResultsLandInTheFirstMatchingSchedule) {
  state::MemorySchedule s;
  s.pier_path = "/p";
  s.op = "pack";
  s.interval_days = 2;
  s.enabled = true;
  s.start_time = "05:00";
  s.running = true;
  s.last_status = "running";
  s.last_error = "old";
  // Two equal entries, so that a change to the second one would show when it is compared with s.
  state_->schedules.lock()->assign({s, s});

  // The two calls stop at different points: "defrag" fails the normalization of the operation,
  // while "/q" passes it and then finds no schedule.
  record_run_result(*app_, "/p", "defrag", false, "x");
  record_run_result(*app_, "/q", "pack", false, "x");
  EXPECT_EQ(state_->schedules.lock()->at(0), s) << "no such operation or schedule: no change";
  EXPECT_TRUE(sink_->events().empty());

  struct Case {
    bool success;
    std::optional<std::string> error;
    const char* status;
    std::optional<std::string> stored_error;
  };
  // An error text handed over with a success is dropped, and a failure without a text stays an
  // error with nothing stored.
  const Case cases[] = {
      {true, "ignored on success", "success", std::nullopt},
      {false, "exit code 3", "error", "exit code 3"},
      {false, std::nullopt, "error", std::nullopt},
  };
  for (const auto& c : cases) {
    // Upper case on purpose: the schedule holds "pack" and is found only because the operation is
    // lowered first.
    record_run_result(*app_, "/p", "PACK", c.success, c.error);
    auto first = state_->schedules.lock()->at(0);
    EXPECT_FALSE(first.running);
    EXPECT_EQ(first.last_run_at, kNow);
    EXPECT_EQ(first.last_status, c.status);
    EXPECT_EQ(first.last_error, c.stored_error);
    EXPECT_EQ(first.next_run_at, state::compute_next_run(kNow, 2, true, "05:00"));
    EXPECT_EQ(state_->schedules.lock()->at(1), s) << "only the first match";
  }
  auto events = sink_->events_named("memory-schedule-updated");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload.dump(), R"({"pierPath":"/p","op":"pack","success":true})");
  auto file =
      state::parse_schedules_file(testing::read_file(state_->data_dir / state::kSchedulesFileName));
  ASSERT_TRUE(file);
  // The file reflects the last of the three cases, a failure, so each save replaced the one
  // before.
  EXPECT_EQ(file->at(0).last_status, "error");

  // A failed save keeps the result in memory and announces nothing.
  sink_->clear();
  std::filesystem::remove(state_->data_dir / state::kSchedulesFileName);
  // A non-empty directory now stands under the schedule file's name, so the save cannot put a file
  // there and fails.
  std::filesystem::create_directories(state_->data_dir / state::kSchedulesFileName / "x");
  record_run_result(*app_, "/p", "pack", true, std::nullopt);
  // The last case left "error" in memory, so "success" here can only come from the call whose save
  // failed.
  EXPECT_EQ(state_->schedules.lock()->at(0).last_status, "success");
  EXPECT_TRUE(sink_->events().empty());
}

}  // namespace
}  // namespace zorvek::maintenance

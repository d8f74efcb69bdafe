/*
 * Drives the scheduler with a controlled clock and a replaceable start function, so no real
 * operation runs. Most tests fill the schedule list, run one tick and compare the stored
 * schedules, the start calls, the recorded events and sometimes the saved file. Save failures are
 * produced by putting a directory where the schedules file belongs. The last test runs the endless
 * loop on a detached thread, with a clock that advances as the loop sleeps.
 */
#include "maintenance/scheduler.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "maintenance/memory_op.hpp"
#include "platform/clock.hpp"
#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedule_commands.hpp"
#include "state/schedules_file.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::maintenance {
namespace {

using state::MemorySchedule;

// The starting time of the clocks here, in seconds since the Unix epoch. Expected times are
// derived from it with the same state functions that the scheduler calls.
constexpr std::int64_t kNow = 1'781'300'000;

// Owns its strings, because the views passed to a start need not outlive the call.
struct StartCall {
  std::string op;
  std::string pier;
};

class Scheduler : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::ManualClock>(std::chrono::system_clock::time_point{} +
                                                     std::chrono::seconds(kNow));
    // Installs the clock for the life of the fixture, so the times the scheduler reads are under
    // the test's control.
    clock_scope_.emplace(clock_);
    state_ = std::make_shared<state::ShipState>(testing::scratch_dir("scheduler") / "data");
    add_ship("/p");
    app_.emplace(sink_, state_, "", "");
  }

  void add_ship(const std::string& pier) {
    state::ShipInfo ship;
    ship.pier_path = pier;
    ship.binary_path = "/bin/urbit";
    state_->ship_records.lock()->push_back(ship);
  }
  // With the default next run the schedule is due in the very first tick, exactly on the inclusive
  // boundary.
  static MemorySchedule due(std::string pier, std::string op, std::int64_t next = kNow) {
    MemorySchedule s;
    s.pier_path = std::move(pier);
    s.op = std::move(op);
    s.interval_days = 1;
    s.enabled = true;
    s.start_time = "03:00";
    s.next_run_at = next;
    return s;
  }
  void schedules(std::vector<MemorySchedule> list) {
    state_->schedules.lock()->assign(list.begin(), list.end());
  }
  // Returns a copy made under the lock, so a test compares a snapshot and holds no lock while it
  // does so.
  MemorySchedule stored(std::size_t i) { return state_->schedules.lock()->at(i); }

  // Starts succeed unless `refuse` answers for the call.
  StartOperation recording_start(
      std::function<std::optional<StartError>(const StartCall&)> refuse = nullptr) {
    // The returned function captures this and writes to calls_, so it must not outlive the
    // fixture.
    return [this, refuse](std::string_view op, std::string_view pier, const state::AppHandle&,
                          state::ShipState&) -> std::expected<void, StartError> {
      StartCall call{std::string(op), std::string(pier)};
      // Noted before refuse is asked, so refused starts are counted in calls_ as well.
      calls_.push_back(call);
      if (refuse) {
        if (auto error = refuse(call)) return std::unexpected(*error);
      }
      return {};
    };
  }
  // Puts the pier before each line, which lets one expected list check both the order and the
  // addressee.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    for (const auto& e : sink_->events_named("ship-log")) {
      out.push_back(e.payload["pier_path"].get<std::string>() + ": " +
                    e.payload["line"].get<std::string>());
    }
    return out;
  }
  std::vector<std::string> updates() {
    std::vector<std::string> out;
    for (const auto& e : sink_->events_named(state::events::kMemoryScheduleUpdated)) {
      // This event spells its key pierPath, while ship-log uses pier_path.
      out.push_back(e.payload["pierPath"].get<std::string>() + " " +
                    e.payload["op"].get<std::string>());
    }
    return out;
  }
  std::string waiting_line(const std::string& pier, const std::string& op) {
    // The manual clock stands still during a tick, so the wait shown is exactly the retry time
    // minus kNow. The line holds for a first tick at kNow, not after the clock has been advanced.
    return fmt::format(
        "{}: [zorvek] Scheduled {} is waiting for the ship to become free; retrying in about {}s",
        pier, op, state::compute_retry_time(kNow, pier, op) - kNow);
  }

  std::shared_ptr<platform::ManualClock> clock_;
  std::optional<testing::ScopedClock> clock_scope_;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<state::ShipState> state_;
  std::optional<state::AppHandle> app_;
  std::vector<StartCall> calls_;
};

TEST_F(Scheduler, OnlyEnabledIdleSchedulesWhoseTimeHasComeAreDue) {
  auto disabled = due("/p", "meld", 0);
  disabled.enabled = false;
  auto running = due("/p", "roll", 0);
  running.running = true;
  auto never = due("/p", "chop");
  never.next_run_at.reset();
  // Each entry misses one condition: pack is a second early, meld is disabled, roll is already
  // running and chop has no next run. The zero next run of meld and roll rules out their time as
  // the reason.
  schedules({due("/p", "pack", kNow + 1), disabled, running, never});
  ASSERT_TRUE(run_scheduler_tick(*app_, recording_start()));
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(sink_->events().empty()) << "a quiet tick sends nothing";
  EXPECT_FALSE(std::filesystem::exists(state_->data_dir / state::kSchedulesFileName))
      << "and writes nothing";

  // One second makes pack's next run equal to now. The other three stay out, since time alone does
  // not lift their conditions.
  clock_->advance(std::chrono::seconds(1));
  ASSERT_TRUE(run_scheduler_tick(*app_, recording_start()));
  ASSERT_EQ(calls_.size(), 1u) << "due at exactly its second";
  EXPECT_EQ(calls_[0].op, "pack");
  EXPECT_TRUE(stored(0).running);
  EXPECT_EQ(stored(0).last_status, "running");
}

TEST_F(Scheduler, FourDefaultsDueOnOnePierStartOneAndDeferThree) {
  add_ship("/q");
  // Indexes 0 and 4 are first for their pier and start; 1 to 3 share "/p" with index 0 and are
  // deferred.
  schedules({due("/p", "pack"), due("/p", "meld"), due("/p", "roll"), due("/p", "chop"),
             due("/q", "pack")});
  // An old error that the deferral has to clear.
  state_->schedules.lock()->at(1).last_error = "from before";
  ASSERT_TRUE(run_scheduler_tick(*app_, recording_start()));

  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[0].pier + " " + calls_[0].op, "/p pack");
  EXPECT_EQ(calls_[1].pier + " " + calls_[1].op, "/q pack");
  for (std::size_t i : {0u, 4u}) {
    EXPECT_TRUE(stored(i).running);
    EXPECT_EQ(stored(i).last_status, "running");
    EXPECT_EQ(stored(i).next_run_at, kNow) << "unchanged until the run ends";
  }
  for (std::size_t i : {1u, 2u, 3u}) {
    const auto s = stored(i);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.last_status, "waiting");
    EXPECT_EQ(s.last_error, std::nullopt);
    EXPECT_EQ(s.next_run_at, state::compute_retry_time(kNow, "/p", s.op));
  }
  // All started schedules are announced before the deferred ones, so "/q pack" comes ahead of "/p
  // meld" despite its later place in the list.
  EXPECT_EQ(updates(),
            (std::vector<std::string>{"/p pack", "/q pack", "/p meld", "/p roll", "/p chop"}));
  // In the log the order is reversed: the waiting lines are written first, and each due line comes
  // just before its own start.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             waiting_line("/p", "meld"),
                             waiting_line("/p", "roll"),
                             waiting_line("/p", "chop"),
                             "/p: [zorvek] Scheduled maintenance due: pack every 1 day(s)",
                             "/q: [zorvek] Scheduled maintenance due: pack every 1 day(s)",
                         }));
  // Reads the file back to show that the deferral was saved too; index 2 is roll.
  auto file =
      state::parse_schedules_file(testing::read_file(state_->data_dir / state::kSchedulesFileName));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->at(2).last_status, "waiting");

  // While the pack runs its pier is busy: the next tick defers the three again, and nothing
  // else is started.
  state_->busy_piers.lock()->insert("/p");
  // 125 seconds is past the longest wait of 120, so all three deferred schedules are due again.
  // Pack stays out as it is still marked running.
  clock_->advance(std::chrono::seconds(125));
  calls_.clear();
  ASSERT_TRUE(run_scheduler_tick(*app_, recording_start()));
  EXPECT_TRUE(calls_.empty());
  // The new retry counts from the second tick, not from the first deferral.
  EXPECT_EQ(stored(1).next_run_at, state::compute_retry_time(kNow + 125, "/p", "meld"));
}

TEST_F(Scheduler, AStartRefusedForABusyPierWaitsByTheErrorsKindNotItsWords) {
  // The pier path holds the words the scheduler once searched for.
  const std::string odd = "/ships/already busy, in progress";
  add_ship(odd);
  // Both piers are free when the tick looks, so both schedules are marked running and the refusals
  // come from the start itself.
  schedules({due("/p", "pack"), due(odd, "meld")});
  ASSERT_TRUE(run_scheduler_tick(
      *app_, recording_start([&](const StartCall& call) -> std::optional<StartError> {
        // Only "/p" gets pier_busy. The other error leaves the flag at its default, although its
        // text contains "already busy, in progress" through the path.
        if (call.pier == "/p")
          return StartError{.text = "Maintenance already running for /p", .pier_busy = true};
        return StartError{.text = fmt::format("No ship found at {}", call.pier)};
      })));
  auto waiting = stored(0);
  EXPECT_EQ(waiting.last_status, "waiting");
  EXPECT_FALSE(waiting.running);
  EXPECT_EQ(waiting.next_run_at, state::compute_retry_time(kNow, "/p", "pack"));
  auto failed = stored(1);
  // Had the words decided, this one would be waiting too.
  EXPECT_EQ(failed.last_status, "error");
  EXPECT_EQ(failed.last_error, "No ship found at " + odd);
  EXPECT_FALSE(failed.running);
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{
                "/p: [zorvek] Scheduled maintenance due: pack every 1 day(s)",
                "/p: [zorvek] Scheduled pack is waiting for the ship to become free; "
                "retrying soon",
                odd + ": [zorvek] Scheduled maintenance due: meld every 1 day(s)",
                odd + ": [zorvek] Failed to start scheduled meld: No ship found at " + odd,
            }));
  // The first pair announces the running marks; the second pair announces the deferral of pack and
  // the recorded failure of meld.
  EXPECT_EQ(updates(),
            (std::vector<std::string>{"/p pack", odd + " meld", "/p pack", odd + " meld"}));
}

TEST_F(Scheduler, APierRemovedWhileItsScheduleIsDueRecordsTheFailure) {
  // No ship record exists for "/gone", yet the tick marks the schedule running, because it looks
  // at schedules and busy piers and not at ship records.
  schedules({due("/gone", "roll")});
  // The start finds the ship the way the real one does, through its record.
  auto start = [](std::string_view, std::string_view pier, const state::AppHandle&,
                  state::ShipState& s) -> std::expected<void, StartError> {
    auto binary = lookup_ship_binary_path(s, pier);
    if (!binary) return std::unexpected(StartError{.text = binary.error()});
    return {};
  };
  ASSERT_TRUE(run_scheduler_tick(*app_, start));
  auto s = stored(0);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.last_status, "error");
  EXPECT_EQ(s.last_error, "No ship found at /gone");
  // Unlike a deferral, a failed start counts as a run: the last run is set, and the next one
  // follows the daily plan at 03:00 instead of a short retry.
  EXPECT_EQ(s.last_run_at, kNow);
  EXPECT_EQ(s.next_run_at, state::compute_next_run(kNow, 1, true, "03:00"));
  EXPECT_EQ(log_lines().back(),
            "/gone: [zorvek] Failed to start scheduled roll: No ship found at /gone");
}

// A start that failed after writing its own result (its shutdown could not stop the ship) is
// recorded once: the scheduler adds no second result of its own.
TEST_F(Scheduler, AStartThatRecordedItsFailureIsNotRecordedAgain) {
  schedules({due("/p", "pack")});
  auto start = [](std::string_view op, std::string_view pier, const state::AppHandle& app,
                  state::ShipState&) -> std::expected<void, StartError> {
    // Writes the result first and then returns the same failure with recorded set, which is the
    // order the scheduler relies on.
    record_run_result(app, pier, op, false, "Could not fully stop ship");
    return std::unexpected(StartError{.text = "Could not fully stop ship", .recorded = true});
  };
  ASSERT_TRUE(run_scheduler_tick(*app_, start));
  auto s = stored(0);
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.last_status, "error");
  EXPECT_EQ(s.last_error, "Could not fully stop ship");
  // A third entry here would mean that the scheduler had written a result of its own.
  EXPECT_EQ(updates(), (std::vector<std::string>{"/p pack", "/p pack"}))
      << "the mark at the start and the one result";
}

TEST_F(Scheduler, AFailedSaveLeavesNoScheduleRunning) {
  schedules({due("/p", "pack"), due("/p", "meld")});
  // Creates a non-empty directory under the schedules file's own name, so the save cannot put a
  // file there.
  std::filesystem::create_directories(state_->data_dir / state::kSchedulesFileName / "x");
  auto ticked = run_scheduler_tick(*app_, recording_start());
  ASSERT_FALSE(ticked);
  EXPECT_NE(ticked.error().find("(os error "), std::string::npos) << ticked.error();
  EXPECT_TRUE(calls_.empty()) << "nothing is started";
  // Announcements and log lines come after the save, so a failed one leaves the page with no word
  // of a start that did not happen.
  EXPECT_TRUE(sink_->events().empty()) << "nothing is sent";
  // Pack had been marked running before the save, so it is turned into a failed run carrying the
  // save's error text.
  auto pack = stored(0);
  EXPECT_FALSE(pack.running);
  EXPECT_EQ(pack.last_status, "error");
  EXPECT_EQ(pack.last_error, ticked.error());
  EXPECT_EQ(pack.next_run_at, state::compute_next_run(kNow, 1, true, "03:00"));
  // Meld was marked waiting, not running, and the clean-up does not touch it; its retry time
  // stands in memory.
  EXPECT_EQ(stored(1).last_status, "waiting") << "a deferred one is retried as usual";
}

TEST_F(Scheduler, AFailedSaveOfARefusedStartLeavesTheRestNotRunning) {
  add_ship("/q");
  // Two piers, so both schedules are marked running in one tick and the second is still to be
  // started when the first is refused.
  schedules({due("/p", "pack"), due("/q", "pack")});
  const auto file = state_->data_dir / state::kSchedulesFileName;
  auto ticked =
      run_scheduler_tick(*app_, recording_start([&](const StartCall&) -> std::optional<StartError> {
        // The disk fails between the tick's own save and the deferral's.
        std::filesystem::remove(file);
        // The tick's own save has already made the file, so it must be removed before a directory
        // can take its name.
        std::filesystem::create_directories(file / "x");
        return StartError{.text = "Maintenance already running for /p", .pier_busy = true};
      }));
  ASSERT_FALSE(ticked);
  ASSERT_EQ(calls_.size(), 1u) << "the later start is not made";
  // The deferral was applied in memory before its save failed, and it is kept.
  EXPECT_EQ(stored(0).last_status, "waiting");
  auto q = stored(1);
  EXPECT_FALSE(q.running);
  EXPECT_EQ(q.last_status, "error");
  // The schedule for "/q" had no start of its own; it carries the text of the save that failed for
  // "/p".
  EXPECT_EQ(q.last_error, ticked.error());
}

// Moves only when the loop sleeps. Once held, every later sleep waits for ever, so the loop
// thread stops touching the test's state.
class LoopClock : public platform::Clock {
 public:
  // Wall time and steady time are both built from advanced_, so they move in step.
  std::chrono::system_clock::time_point now() override {
    std::lock_guard lock(mutex_);
    return std::chrono::system_clock::time_point{} + std::chrono::seconds(kNow) + advanced_;
  }
  std::chrono::steady_clock::time_point steady_now() override {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point{} + advanced_;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::unique_lock lock(mutex_);
    // While not held the condition is true at once and the sleep takes no real time. A held sleep
    // stops here, before it is recorded or moves the clock.
    changed_.wait(lock, [this] { return !held_; });
    sleeps_.push_back(duration);
    advanced_ += duration;
  }
  // Nothing sets held_ back, so a hold lasts for the rest of the process.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  std::vector<std::chrono::nanoseconds> sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  // Guards the members below, which the loop thread changes while the test thread reads them.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::nanoseconds advanced_{0};
  std::vector<std::chrono::nanoseconds> sleeps_;
  bool held_ = false;
};

TEST(SchedulerLoop, TicksAtOnceThenEveryThirtySecondsOnTheInjectedClock) {
  auto clock = std::make_shared<LoopClock>();
  testing::ScopedClock clock_scope(clock);
  auto state = std::make_shared<state::ShipState>(testing::scratch_dir("scheduler-loop") / "data");
  // The schedule is built in a lambda called on the spot, and is due at kNow, the clock's first
  // reading.
  state->schedules.lock()->push_back([] {
    MemorySchedule s;
    s.pier_path = "/p";
    s.op = "pack";
    s.interval_days = 1;
    s.enabled = true;
    s.start_time = "03:00";
    s.next_run_at = kNow;
    return s;
  }());
  state::AppHandle app(std::make_shared<testing::RecordingSink>(), state, "", "");

  // Kept behind a shared pointer, because the detached thread still owns the start function after
  // the test has returned; locals captured by reference would dangle.
  struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::int64_t> starts;
  };
  auto seen = std::make_shared<Seen>();
  // The first start finds the pier busy, so the schedule waits 90 to 120 s; the second start
  // comes at the first tick after that.
  StartOperation start = [seen, clock](std::string_view, std::string_view, const state::AppHandle&,
                                       state::ShipState&) -> std::expected<void, StartError> {
    std::lock_guard lock(seen->mutex);
    // Reads the injected clock, so the values are simulated seconds and not real ones.
    seen->starts.push_back(platform::unix_seconds());
    seen->changed.notify_all();
    if (seen->starts.size() == 1)
      return std::unexpected(StartError{.text = "busy", .pier_busy = true});
    // The hold is set while seen->mutex is still locked. The test can see the second start only
    // after that lock is released, so by then the clock is held and its list of sleeps is final.
    clock->hold();
    return {};
  };
  // Detached because the loop does not return and a join would wait for ever.
  std::thread([app, start] { run_scheduler_loop(app, start); }).detach();
  {
    std::unique_lock lock(seen->mutex);
    // The ten seconds are real time, a limit for a loop that fails to reach its second start.
    ASSERT_TRUE(seen->changed.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return seen->starts.size() == 2; }));
  }
  // Ticks fall on multiples of 30 seconds, and the second start comes at the first one not before
  // the retry. With a retry at 100 seconds, the tick at 90 is too early and the one at 120 starts
  // it, which is less than 30 past the retry.
  const std::int64_t retry = state::compute_retry_time(kNow, "/p", "pack");
  EXPECT_EQ(seen->starts[0], kNow) << "the first tick runs at once";
  EXPECT_GE(seen->starts[1], retry);
  EXPECT_LT(seen->starts[1], retry + 30);
  EXPECT_EQ((seen->starts[1] - kNow) % 30, 0);
  // Each recorded pause is the full 30 seconds, also after the tick whose start was refused.
  for (auto pause : clock->sleeps()) EXPECT_EQ(pause, std::chrono::seconds(30));
}

}  // namespace
}  // namespace zorvek::maintenance

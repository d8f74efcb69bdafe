/*
 * Runs the commands against a real state object with a scratch data directory, and reads the
 * outcome in three places: the list in memory, the events caught by a recording sink, and the
 * saved file. The fixture registers one ship and freezes the clock. Tests use `given` to build
 * arguments and `store` to put schedules in the list behind the commands' back, for states the
 * commands would refuse or not create. Expected next runs come from the planning function under
 * the same clock, so they hold in whatever zone the tests run.
 */
#include "state/schedule_commands.hpp"

#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedules_file.hpp"
#include "state/ship_state.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::state {
namespace {

constexpr std::int64_t kNow = 1'781'100'000;

// Reading error() of a result that holds a value is undefined, so a success becomes a text that
// matches no expected message and shows up as a plain mismatch.
template <typename T>
std::string error_of(const Outcome<T>& result) {
  return result ? "(succeeded)" : result.error();
}

// One ship at "/p", a recording page, and a clock that stands still.
class ScheduleCommands : public ::testing::Test {
 protected:
  // The app handle comes last because it is given the state, which must exist by then.
  void SetUp() override {
    clock_.emplace(std::make_shared<platform::ManualClock>(std::chrono::system_clock::time_point{} +
                                                           std::chrono::seconds(kNow)));
    state_ = std::make_shared<ShipState>(testing::scratch_dir("schedule-commands") / "data");
    ShipInfo ship;
    ship.name = "~zod";
    ship.pier_path = "/p";
    ship.status = "stopped";
    state_->ship_records.lock()->push_back(ship);
    app_.emplace(sink_, state_, "", "");
  }

  // The defaults make a valid argument for the fixture's ship, so a test names only what it
  // varies. Nothing is checked here, which lets it build refused arguments too.
  MemorySchedule given(std::string op, std::uint32_t days = 1, std::string start = "04:30",
                       bool enabled = true, std::string pier = "/p") {
    MemorySchedule s;
    s.pier_path = std::move(pier);
    s.op = std::move(op);
    s.interval_days = days;
    s.enabled = enabled;
    s.start_time = std::move(start);
    return s;
  }
  // Payloads are compared as dumped text, so an extra field or a different order of keys also
  // fails.
  std::vector<std::string> payloads() {
    std::vector<std::string> out;
    for (const auto& e : sink_->events_named(events::kMemoryScheduleUpdated))
      out.push_back(e.payload.dump());
    return out;
  }
  // Returns a copy taken under the lock, so changing it does not touch the list. A missing index
  // throws and fails the test.
  MemorySchedule stored(std::size_t i = 0) { return state_->schedules.lock()->at(i); }
  // Makes no check, no save and no event, so duplicates, running schedules and piers without a
  // ship can be set up.
  void store(MemorySchedule s) {
    auto list = state_->schedules.lock();
    list->push_back(std::move(s));
  }

  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::shared_ptr<ShipState> state_;
  // Optional because it can only be built in SetUp, once the state exists.
  std::optional<AppHandle> app_;
  std::optional<testing::ScopedClock> clock_;
};

TEST_F(ScheduleCommands, ChecksRunInOrderOperationIntervalShip) {
  // Its pier has no ship record, which shows that the ship check decides even when matching
  // schedules exist.
  store(given("pack", 1, "03:00", true, "/gone"));
  struct Case {
    const char* what;
    // Held as a function so that each command runs in the loop below, next to its own expected
    // message.
    std::function<std::string()> call;
    const char* error;
  };
  auto& s = *state_;
  auto& app = *app_;
  // Rows break several rules at once, and the message tells which check came first. The three
  // refused sets peel them off: "defrag" with 0 days at "/nowhere" names the operation, "pack"
  // with 0 days the interval, "pack" with 1 day the ship.
  const Case cases[] = {
      {"get: the operation before the ship",
       [&] { return error_of(get_memory_schedule("/nowhere", "defrag", s)); },
       "Invalid memory op: defrag"},
      {"get: the ship", [&] { return error_of(get_memory_schedule("/nowhere", "pack", s)); },
       "No ship found at /nowhere"},
      {"for ship: the ship, though it has schedules",
       [&] { return error_of(get_memory_schedules_for_ship("/gone", s)); },
       "No ship found at /gone"},
      {"set: the operation before a zero interval",
       [&] {
         return error_of(
             set_memory_schedule(given("defrag", 0, "03:00", true, "/nowhere"), app, s));
       },
       "Invalid memory op: defrag"},
      {"set: a zero interval before the ship",
       [&] {
         return error_of(set_memory_schedule(given("pack", 0, "03:00", true, "/nowhere"), app, s));
       },
       "interval_days must be greater than 0"},
      {"set: the ship",
       [&] {
         return error_of(set_memory_schedule(given("pack", 1, "03:00", true, "/nowhere"), app, s));
       },
       "No ship found at /nowhere"},
      {"set: the operation quoted as given",
       [&] { return error_of(set_memory_schedule(given(" Pack"), app, s)); },
       "Invalid memory op:  Pack"},
      {"clear: the operation",
       [&] { return error_of(clear_memory_schedule("/nowhere", "x", app, s)); },
       "Invalid memory op: x"},
      {"clear: the ship", [&] { return error_of(clear_memory_schedule("/gone", "pack", app, s)); },
       "No ship found at /gone"},
      {"clear: the schedule, named in lower case",
       [&] { return error_of(clear_memory_schedule("/p", "MELD", app, s)); },
       "No schedule found for /p / meld"},
      {"clear all: the ship",
       [&] { return error_of(clear_all_memory_schedules_for_ship("/gone", app, s)); },
       "No ship found at /gone"},
      {"clear all: a known ship without schedules",
       [&] { return error_of(clear_all_memory_schedules_for_ship("/p", app, s)); },
       "No schedules found for /p"},
  };
  // The calls share one state, so a command that wrongly went through would also show in the
  // counts after the loop.
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.error) << c.what;
  }
  EXPECT_TRUE(payloads().empty()) << "a refused command emits nothing";
  EXPECT_EQ(state_->schedules.lock()->size(), 1u) << "and changes nothing";
  EXPECT_EQ(list_memory_schedules(s).size(), 1u)
      << "listing still shows a removed ship's schedules";
}

TEST_F(ScheduleCommands, SetStoresTheLowerCaseOperationAndAValidStartTime) {
  // An upper-case operation and an impossible hour together: both must be stored in corrected
  // form, not as given.
  ASSERT_TRUE(set_memory_schedule(given("ROLL", 2, "25:00"), *app_, *state_));
  EXPECT_EQ(stored().op, "roll");
  EXPECT_EQ(stored().start_time, "03:00") << "a new schedule falls back to 03:00";
  EXPECT_EQ(stored().next_run_at, compute_next_run(std::nullopt, 2, true, "03:00"));
  ASSERT_TRUE(set_memory_schedule(given("roll", 2, "4:30"), *app_, *state_));
  // Only the start time is invalid. The 04:30 from the call before stays, while the interval still
  // changes from 2 to 3.
  ASSERT_TRUE(set_memory_schedule(given("Roll", 3, "99:99"), *app_, *state_));
  EXPECT_EQ(stored().start_time, "04:30") << "an existing schedule keeps its own";
  EXPECT_EQ(stored().interval_days, 3u);
  ASSERT_TRUE(set_memory_schedule(given("roll", 3, "4:5"), *app_, *state_));
  EXPECT_EQ(stored().start_time, "04:05");
  EXPECT_EQ(state_->schedules.lock()->size(), 1u) << "replaced in place";
  // Four successful sets, four equal events, each with the lower-case name although the arguments
  // were written in different ways.
  EXPECT_EQ(payloads(),
            std::vector<std::string>(4, R"({"pierPath":"/p","op":"roll","success":true})"));
  auto got = get_memory_schedule("/p", "ROLL", *state_);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, stored());
  // value() would throw if a known ship without this schedule were reported as an error.
  EXPECT_EQ(get_memory_schedule("/p", "pack", *state_).value(), std::nullopt);
}

TEST_F(ScheduleCommands, SetKeepsTheRunStateWhateverTheArgumentHolds) {
  auto running = given("pack", 1, "03:00");
  running.last_run_at = kNow - 86'400;
  // Seventeen seconds after the epoch cannot come from planning on the stored last run, so finding
  // 17 later proves the value was kept.
  running.next_run_at = 17;
  running.last_status = "running";
  running.running = true;
  store(running);
  // Each run-state field differs from the stored one, so any that leaked from the argument would
  // be seen.
  auto change = given("pack", 5, "06:15", false);
  change.last_run_at = 1;
  change.next_run_at = 2;
  change.last_status = "success";
  change.last_error = "argument";
  change.running = false;
  // This call also disables the schedule, which alone would clear the next run; the running flag
  // takes precedence.
  ASSERT_TRUE(set_memory_schedule(change, *app_, *state_));
  EXPECT_EQ(stored().next_run_at, 17) << "a running schedule keeps its next run";
  EXPECT_TRUE(stored().running);
  EXPECT_EQ(stored().last_status, "running");
  EXPECT_EQ(stored().last_run_at, kNow - 86'400);
  EXPECT_EQ(stored().last_error, std::nullopt);
  EXPECT_EQ(stored().interval_days, 5u);
  EXPECT_FALSE(stored().enabled);
  EXPECT_EQ(stored().start_time, "06:15");

  // Ends the run directly in the stored list. The same argument is then sent again, so the idle
  // flag is the only difference.
  state_->schedules.lock()->at(0).running = false;
  ASSERT_TRUE(set_memory_schedule(change, *app_, *state_));
  EXPECT_EQ(stored().next_run_at, std::nullopt) << "disabled and idle: no next run";
  change.enabled = true;
  ASSERT_TRUE(set_memory_schedule(change, *app_, *state_));
  // The last run is still a day before the frozen now, so five days from it is about four days
  // ahead.
  EXPECT_EQ(stored().next_run_at, compute_next_run(kNow - 86'400, 5, true, "06:15"))
      << "planned from the kept last run";
}

TEST_F(ScheduleCommands, ClearRemovesEveryMatchAndAnnouncesEachForm) {
  store(given("pack"));
  store(given("meld"));
  // A second pack for the same pier has to be stored directly, since setting one would replace the
  // first.
  store(given("pack"));
  store(given("pack", 1, "03:00", true, "/other"));
  ASSERT_TRUE(clear_memory_schedule("/p", "PACK", *app_, *state_));
  // Four become two: both packs of "/p" are gone, while its meld and the pack of "/other" remain.
  ASSERT_EQ(state_->schedules.lock()->size(), 2u);
  EXPECT_EQ(stored().op, "meld");
  ASSERT_TRUE(clear_all_memory_schedules_for_ship("/p", *app_, *state_));
  ASSERT_EQ(state_->schedules.lock()->size(), 1u);
  EXPECT_EQ(stored().pier_path, "/other");
  // One event per command, not per schedule removed: the first took away two.
  EXPECT_EQ(payloads(), (std::vector<std::string>{
                            R"({"pierPath":"/p","op":"pack","success":true,"deleted":true})",
                            R"({"pierPath":"/p","success":true,"deletedAll":true})"}));
  // Reads the file back to show that the last removal reached the disk and not only memory.
  auto file = parse_schedules_file(testing::read_file(state_->data_dir / kSchedulesFileName));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 1u);
}

TEST_F(ScheduleCommands, AFailedSaveIsReturnedAndTheChangeStaysInMemory) {
  // A directory that is not empty now sits at the schedules file's path, so no file can be put
  // there and each save fails.
  std::filesystem::create_directories(state_->data_dir / kSchedulesFileName / "in-the-way");
  auto saved = set_memory_schedule(given("meld", 2, "05:00"), *app_, *state_);
  ASSERT_FALSE(saved);
  // Only the marker with the error number is checked, since the system's wording differs between
  // platforms.
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  auto got = get_memory_schedule("/p", "meld", *state_);
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->start_time, "05:00");
  EXPECT_TRUE(payloads().empty());
  // The set above failed to save but left its schedule in memory, so this call finds it, removes
  // it and fails at its own save. The empty list below tells this apart from a schedule that was
  // not found.
  EXPECT_FALSE(clear_memory_schedule("/p", "meld", *app_, *state_));
  EXPECT_TRUE(state_->schedules.lock()->empty()) << "the removal stays too";
}

TEST_F(ScheduleCommands, SeedingAddsTheMissingDefaultsOnce) {
  // Differs from the meld default in interval, start time and enabled flag, so overwriting any of
  // them would be noticed.
  auto meld = given("meld", 9, "11:11", false);
  store(meld);
  // "/new" has no ship record, which seeding accepts.
  ASSERT_TRUE(seed_default_schedules(*app_, *state_, "/new"));
  ASSERT_TRUE(seed_default_schedules(*app_, *state_, "/p"));
  auto list = list_memory_schedules(*state_);
  // One stored, four for "/new" and three for "/p", whose meld was already there.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], meld) << "an existing schedule is left as it is";
  // The list from its second element on: rows 0 to 3 belong to "/new", rows 4 to 6 to "/p" without
  // meld.
  const char* expected[][2] = {{"pack", "00:00"}, {"meld", "01:00"}, {"roll", "02:00"},
                               {"chop", "03:00"}, {"pack", "00:00"}, {"roll", "02:00"},
                               {"chop", "03:00"}};
  for (std::size_t i = 0; i < 7; ++i) {
    const auto& s = list[i + 1];
    EXPECT_EQ(s.pier_path, i < 4 ? "/new" : "/p");
    EXPECT_EQ(s.op, expected[i][0]);
    EXPECT_EQ(s.start_time, expected[i][1]);
    EXPECT_EQ(s.interval_days, 1u);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.next_run_at, compute_next_run(std::nullopt, 1, true, expected[i][1]));
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.last_status, std::nullopt);
  }
  // Events must follow the order of adding, one for each of the seven new schedules and none for
  // the existing meld.
  std::vector<std::string> ops;
  for (const auto& e : sink_->events_named(events::kMemoryScheduleUpdated)) {
    ops.push_back(e.payload["pierPath"].get<std::string>() + " " +
                  e.payload["op"].get<std::string>());
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"/new pack", "/new meld", "/new roll", "/new chop",
                                           "/p pack", "/p roll", "/p chop"}));
  EXPECT_EQ(parse_schedules_file(testing::read_file(state_->data_dir / kSchedulesFileName))->size(),
            8u);

  // Recorded events and the file are cleared away first, so that anything the last seeding sent or
  // wrote would be visible.
  sink_->clear();
  std::filesystem::remove(state_->data_dir / kSchedulesFileName);
  ASSERT_TRUE(seed_default_schedules(*app_, *state_, "/p"));
  EXPECT_TRUE(sink_->events().empty()) << "nothing to add: no save, no event";
  EXPECT_FALSE(std::filesystem::exists(state_->data_dir / kSchedulesFileName));
}

}  // namespace
}  // namespace zorvek::state

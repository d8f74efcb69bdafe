/*
 * Checks loading and saving of schedules against real files in scratch folders. The table tests
 * write a file text, load it into a fresh state and look at the resulting list: first the repair
 * of single records, then whole files that load completely, in part or not at all. The saving
 * tests look at the text on disk, at a reload into a second state, at a write that cannot succeed
 * and at the copy kept of a refused file.
 */
#include "state/schedules_file.hpp"

#include <gtest/gtest.h>

#include "state/run_times.hpp"
#include "state/ship_state.hpp"
#include "state/ships_file.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::state {
namespace {

using testing::read_file;
using testing::write_file;

// Both numbers also stand as plain digits in the JSON texts below, so a change here has to be made
// there too.
constexpr std::int64_t kNext = 1'781'000'000;
constexpr std::int64_t kLast = 1'780'000'000;

// Goes the full way through a file on disk. The check is an EXPECT because gtest's ASSERT macros
// do not compile in a function that returns a value, and the state comes back by pointer because
// it can be neither copied nor moved.
std::shared_ptr<ShipState> loaded_from(const std::string& name, const std::string& text) {
  auto dir = testing::scratch_dir("schedules-" + name) / "data";
  write_file(dir / kSchedulesFileName, text);
  auto state = std::make_shared<ShipState>(dir);
  EXPECT_TRUE(load_schedules(*state));
  return state;
}

// A schedule that loading has nothing to repair in, given a valid operation, so that a test only
// spells out the fields it is about.
MemorySchedule schedule(std::string pier, std::string op) {
  MemorySchedule s;
  s.pier_path = std::move(pier);
  s.op = std::move(op);
  s.interval_days = 1;
  s.enabled = true;
  s.start_time = "03:00";
  s.next_run_at = kNext;
  return s;
}

// Each record below is a whole file entry; the expected record is the same schedule after load.
TEST(LoadSchedules, RepairsEachRecord) {
  struct Case {
    const char* what;
    std::string record;
    MemorySchedule expected;
  };
  // Builds the expected record: the plain "/p" schedule with the one change that the row
  // describes.
  auto with = [](auto change) {
    auto s = schedule("/p", "pack");
    change(s);
    return s;
  };
  // pierPath "/p", daily, enabled, next run kNext; `keys` adds keys or replaces these.
  auto record = [](const std::string& keys) {
    // The base has no start time, so a row that gives none tests the fallback. Keys given by a row
    // replace those of the base: "nextRunAt":5 takes the place of 1781000000.
    Json base = Json::parse(R"({"pierPath":"/p","intervalDays":1,"enabled":true,)"
                            R"("nextRunAt":1781000000})");
    base.update(Json::parse("{" + keys + "}"));
    return base.dump();
  };
  const std::string op = R"("op":"pack")";
  const Case cases[] = {
      {"operation in capitals", record(R"("op":"Meld","startTime":"03:00")"),
       with([](auto& s) { s.op = "meld"; })},
      {"loose start time", record(op + R"(,"startTime":"7:5")"),
       with([](auto& s) { s.start_time = "07:05"; })},
      {"hour 25, from the next run", record(op + R"(,"startTime":"25:00")"),
       with([](auto& s) { s.start_time = format_local_hhmm(kNext).value(); })},
      {"no start time, from the next run", record(op),
       with([](auto& s) { s.start_time = format_local_hhmm(kNext).value(); })},
      {"hour 25, from the last run",
       R"({"pierPath":"/p","op":"pack","intervalDays":2,"enabled":true,"startTime":"25:00",)"
       R"("lastRunAt":1780000000})",
       with([](auto& s) {
         // This row is written out in full because the base of `record` would bring a next run,
         // which is preferred over the last run as the source of the start time.
         s.interval_days = 2;
         s.start_time = format_local_hhmm(kLast).value();
         s.last_run_at = kLast;
         // Computed with the repaired start time and the interval of 2 days, which shows that the
         // repairs come before the next run is worked out. The expected value comes from the same
         // function, so the row checks its arguments and not its arithmetic.
         s.next_run_at = compute_next_run(kLast, 2, true, s.start_time);
       })},
      {"nothing to go by", R"({"pierPath":"/p","op":"pack","intervalDays":1,"enabled":true})",
       with([](auto& s) { s.next_run_at = compute_next_run(std::nullopt, 1, true, "03:00"); })},
      {"left running by a crash",
       record(op +
              R"(,"startTime":"03:00","running":true,"lastStatus":"running","lastError":null)"),
       with([](auto& s) {
         // The file says running is true, but the expected record keeps it false: the flag is
         // cleared whatever the status was.
         s.last_status = "error";
         s.last_error = std::string(kRestartedWhileRunning);
       })},
      {"left running, its error text kept",
       record(op +
              R"(,"startTime":"03:00","running":true,"lastStatus":"running","lastError":"boom")"),
       with([](auto& s) {
         s.last_status = "error";
         s.last_error = "boom";
       })},
      {"running flag with another status",
       record(op + R"(,"startTime":"03:00","running":true,)"
                   R"("lastStatus":"waiting")"),
       with([](auto& s) { s.last_status = "waiting"; })},
      {"other statuses stay",
       record(op + R"(,"startTime":"03:00","lastStatus":"odd","lastError":"e")"), with([](auto& s) {
         s.last_status = "odd";
         s.last_error = "e";
       })},
      {"a past next run stays", record(op + R"(,"startTime":"03:00","nextRunAt":5)"),
       with([](auto& s) { s.next_run_at = 5; })},
      {"disabled: no next run", record(op + R"(,"startTime":"03:00","enabled":false)"),
       with([](auto& s) {
         s.enabled = false;
         // The base record does carry a next run, so this shows it being removed and not merely
         // left unset.
         s.next_run_at.reset();
       })},
      {"0 days is read as 1", record(op + R"(,"startTime":"03:00","intervalDays":0)"),
       with([](auto&) {})},
  };
  for (const auto& c : cases) {
    auto state = loaded_from("repair", "[" + c.record + "]");
    auto list = *state->schedules.lock();
    ASSERT_EQ(list.size(), 1u) << c.what;
    // Compared as JSON text, so that a mismatch prints both records in readable form.
    EXPECT_EQ(memory_schedule_to_json(list[0]).dump(), memory_schedule_to_json(c.expected).dump())
        << c.what;
  }
}

TEST(LoadSchedules, WholeFiles) {
  // Holds just the four keys that a record cannot do without here; the start time and the next run
  // are filled in by the repair.
  const std::string good = R"({"pierPath":"/p","op":"pack","intervalDays":1,"enabled":true})";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> ops;
  };
  // Two kinds of failure are kept apart. A fault in the text or in the shape of one record refuses
  // the whole file, good records included, while a well-formed record with an unknown operation is
  // dropped alone.
  const Case cases[] = {
      {"empty array", "[]", {}},
      {"array and line ends", "[]\r\n\t \n", {}},
      {"text after the array", "[] x", {}},
      {"empty file", "", {}},
      {"not an array", good, {}},
      {"cut off", "[" + good, {}},
      {"one record without enabled",
       "[" + good + R"(,{"pierPath":"/p","op":"meld","intervalDays":1}])",
       {}},
      {"a duplicate key",
       R"([{"pierPath":"/p","op":"pack","op":"meld","intervalDays":1,)"
       R"("enabled":true}])",
       {}},
      {"not UTF-8",
       "[" + good +
           ",{\"pierPath\":\"/\xff\",\"op\":\"meld\",\"intervalDays\":1,\"enabled\":true}]",
       {}},
      {"an unknown operation is dropped, the rest load",
       "[" + good + R"(,{"pierPath":"/p","op":"defrag","intervalDays":1,"enabled":true},)" + good +
           "]",
       {"pack", "pack"}},
      {"records of the same pair both load, in file order",
       "[" + good + R"(,{"pierPath":"/p","op":"PACK","intervalDays":3,"enabled":false}])",
       {"pack", "pack"}},
  };
  for (const auto& c : cases) {
    auto state = loaded_from("whole", c.text);
    std::vector<std::string> ops;
    for (const auto& s : *state->schedules.lock()) ops.push_back(s.op);
    EXPECT_EQ(ops, c.ops) << c.what;
  }
}

TEST(LoadSchedules, NoFileGivesAnEmptyListAndCreatesNothing) {
  auto dir = testing::scratch_dir("schedules-none") / "data";
  ShipState state(dir);
  // The old entry shows that loading replaces the list even when there is nothing to load, instead
  // of adding to it.
  state.schedules.lock()->push_back(schedule("/old", "pack"));
  ASSERT_TRUE(load_schedules(state));
  EXPECT_TRUE(state.schedules.lock()->empty());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST(SaveSchedules, WritesPrettyRecordsThenTheShipsFileAndLoadsBackTheSame) {
  // Two levels of folders that do not exist yet, so the save has to create them.
  auto dir = testing::scratch_dir("schedules-save") / "data" / "deeper";
  ShipState state(dir);
  auto first = schedule("/p", "pack");
  auto second = schedule("/q", "chop");
  // A negative time has to survive the round trip as a signed number.
  second.last_run_at = -3;
  second.last_status = "error";
  second.last_error = "it said \"no\"";
  // Saving writes the flag as it stands; only loading clears it. The checks below see true in the
  // file and false after the reload.
  second.running = true;
  {
    auto schedules = state.schedules.lock();
    schedules->assign({first, second});
    ASSERT_TRUE(save_schedules(state, *schedules));
  }
  const std::string text = read_file(dir / kSchedulesFileName);
  // Pins the order of the keys, the indentation and that unset values are written as null, not
  // left out.
  EXPECT_TRUE(text.starts_with(
      "[\n  {\n    \"pierPath\": \"/p\",\n    \"op\": \"pack\",\n    \"intervalDays\": 1,\n"
      "    \"enabled\": true,\n    \"startTime\": \"03:00\",\n    \"lastRunAt\": null,\n"
      "    \"nextRunAt\": 1781000000,\n    \"lastStatus\": null,\n    \"lastError\": null,\n"
      "    \"running\": false\n  },\n  {\n"))
      << text;
  // The text stops at the closing bracket, with no line end after it.
  EXPECT_TRUE(text.ends_with("    \"running\": true\n  }\n]")) << text;
  EXPECT_EQ(read_file(dir / kShipsFileName), "[]") << "the ships file is saved after it";

  ShipState again(dir);
  ASSERT_TRUE(load_schedules(again));
  auto loaded = *again.schedules.lock();
  ASSERT_EQ(loaded.size(), 2u);
  // Nothing in the first schedule needs repair, so it must come back equal in every field.
  EXPECT_EQ(loaded[0], first);
  second.running = false;  // a run cannot outlive the program
  second.next_run_at = kNext;
  EXPECT_EQ(loaded[1], second);

  // Saving an empty list must still replace the two records on disk; it is not treated as nothing
  // to do.
  ShipState empty(dir);
  ASSERT_TRUE(save_schedules(empty, {}));
  EXPECT_EQ(read_file(dir / kSchedulesFileName), "[]");
}

TEST(SaveSchedules, AFailedWriteReturnsTheSystemsTextAndLeavesTheShipsFileAlone) {
  auto dir = testing::scratch_dir("schedules-fail") / "data";
  // A folder with something in it occupies the file's name, so the file cannot be put there.
  std::filesystem::create_directories(dir / kSchedulesFileName / "in-the-way");
  ShipState state(dir);
  // The lock is held across the save, as the save requires, and on through the check of the list's
  // size.
  auto schedules = state.schedules.lock();
  schedules->push_back(schedule("/p", "pack"));
  auto saved = save_schedules(state, *schedules);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("(os error "), std::string::npos) << saved.error();
  EXPECT_EQ(schedules->size(), 1u) << "the change stays in memory";
  // The save gave up at its first step, before the ships file's turn.
  EXPECT_FALSE(std::filesystem::exists(dir / kShipsFileName));
}

TEST(SaveSchedules, AnUnreadableFileIsKeptAsideOnceBeforeTheFirstSave) {
  // The record lacks "enabled", which is enough for the whole file to be refused.
  const std::string bad = R"([{"pierPath":"/p","op":"pack","intervalDays":1}])";
  auto state = loaded_from("unreadable", bad);
  const auto dir = state->data_dir;
  EXPECT_EQ(read_file(dir / kSchedulesFileName), bad) << "loading must not touch the file";
  // The first pass moves the refused content aside. The second finds a good file in its place and
  // must not make another copy.
  for (int i = 0; i < 2; ++i) {
    auto schedules = state->schedules.lock();
    schedules->push_back(schedule("/p", "pack"));
    ASSERT_TRUE(save_schedules(*state, *schedules));
  }
  std::vector<std::filesystem::path> kept;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("zorvek_schedules.json.unreadable-")) {
      kept.push_back(e.path());
    }
  }
  ASSERT_EQ(kept.size(), 1u) << "one copy, made once";
  EXPECT_EQ(read_file(kept[0]), bad);
  // Two records, one from each pass: the refused record did not find its way into the new file.
  EXPECT_EQ(parse_schedules_file(read_file(dir / kSchedulesFileName)).value().size(), 2u);
}

}  // namespace
}  // namespace zorvek::state

/*
 * Drives the maintenance schedules through a headless host: commands go in as JSON text, and the
 * replies, the events and the schedules file on disk are checked. Each case writes the ships file
 * into a scratch base before it makes a host, so that the pier it names is known. The first case
 * runs two hosts one after the other on one base, so what the second answers has come through the
 * file. The second case seeds the schedules file itself and watches what start-up and the first
 * tick make of it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/headless_host.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {
namespace {

// `dump()` supplies the quotes round the pier and escapes its backslashes, which is why the
// literal has none there and a Windows path still gives valid JSON.
std::string ship_file(const std::string& pier) {
  return R"([{"name":"~zod","pierPath":)" + Json(pier).dump() +
         R"(,"url":"","accessCode":"","status":"stopped","binaryPath":"/b"}])";
}

// A line without an "event" key counts as "" and is passed over. A line that matches must carry a
// "payload": `line` is const, so the lookup cannot add a missing key.
std::vector<Json> payloads_of(HeadlessHost& host, const std::string& event) {
  std::vector<Json> out;
  for (const auto& line : host.events()) {
    if (line.value("event", "") == event) out.push_back(line["payload"]);
  }
  return out;
}

// Waits (real time) until `line` has been sent as a ship-log line.
bool wait_for_log(HeadlessHost& host, const std::string& line) {
  // Each try takes the events afresh and compares the whole text, so a line that only begins alike
  // does not count and the wait ends false.
  return eventually([&] {
    const auto logs = payloads_of(host, "ship-log");
    return std::any_of(logs.begin(), logs.end(),
                       [&](const Json& payload) { return payload.value("line", "") == line; });
  });
}

TEST(Schedules, TheSixCommandsAnswerAndTheirChangesOutliveTheProgram) {
  auto base = scratch_dir("schedules-commands");
  const std::string pier = (base / "piers" / "zod").string();
  write_file(base / "zorvek" / "zorvek_ships.json", ship_file(pier));
  // The op and the time are spelled loosely on purpose: "MELD" must come back as "meld" and "4:5"
  // as "04:05".
  const Json set_args = {{"schedule",
                          {{"pierPath", pier},
                           {"op", "MELD"},
                           {"intervalDays", 2},
                           {"enabled", true},
                           {"startTime", "4:5"}}}};
  {
    // The block ends this host before the next one opens the same base.
    HeadlessHost host(base);
    auto set = host.call("set_memory_schedule", set_args.dump());
    ASSERT_TRUE(set["ok"].get<bool>()) << set.dump();
    EXPECT_EQ(set["value"], nullptr);
    // Comparing whole vectors also proves that exactly one such event was sent so far.
    EXPECT_EQ(payloads_of(host, "memory-schedule-updated"),
              (std::vector<Json>{Json{{"pierPath", pier}, {"op", "meld"}, {"success", true}}}));

    auto got = host.call("get_memory_schedule", Json{{"pierPath", pier}, {"op", "Meld"}}.dump());
    ASSERT_TRUE(got["ok"].get<bool>()) << got.dump();
    const Json& schedule = got["value"];
    // The keys are collected in the order the reply holds them, so the check covers their order as
    // well as their names; sorted keys would put "enabled" first and fail.
    std::vector<std::string> keys;
    for (const auto& [key, value] : schedule.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"pierPath", "op", "intervalDays", "enabled",
                                              "startTime", "lastRunAt", "nextRunAt", "lastStatus",
                                              "lastError", "running"}));
    EXPECT_EQ(schedule["startTime"], "04:05");
    // The planned time depends on the clock, so only its kind is checked.
    EXPECT_TRUE(schedule["nextRunAt"].is_number_integer());

    // `schedule` refers into `got`, and both lists must hold that same record, field for field.
    EXPECT_EQ(host.call("get_memory_schedules_for_ship", Json{{"pierPath", pier}}.dump())["value"],
              Json::array({schedule}));
    EXPECT_EQ(host.call("list_memory_schedules")["value"], Json::array({schedule}));
    // "pack" is a valid op that was never set for this ship: reading it gives null, while clearing
    // such a one is refused in the table below.
    EXPECT_EQ(
        host.call("get_memory_schedule", Json{{"pierPath", pier}, {"op", "pack"}}.dump())["value"],
        nullptr);

    struct Refusal {
      const char* cmd;
      Json args;
      std::string error;
    };
    // The first row has both an unknown pier and a bad op, and the error names the op: the op is
    // checked before the ship. An interval of 0 is the nearest whole number that is refused.
    const Refusal refusals[] = {
        {"get_memory_schedule",
         {{"pierPath", "/nowhere"}, {"op", "defrag"}},
         "Invalid memory op: defrag"},
        {"get_memory_schedules_for_ship", {{"pierPath", "/nowhere"}}, "No ship found at /nowhere"},
        {"set_memory_schedule",
         {{"schedule",
           {{"pierPath", pier}, {"op", "pack"}, {"intervalDays", 0}, {"enabled", true}}}},
         "interval_days must be greater than 0"},
        {"set_memory_schedule",
         {{"schedule", {{"pierPath", pier}, {"intervalDays", 1}, {"enabled", true}}}},
         "invalid args `schedule` for command `set_memory_schedule`: missing field `op`"},
        {"clear_memory_schedule",
         {{"pierPath", pier}, {"op", "roll"}},
         "No schedule found for " + pier + " / roll"},
        {"clear_all_memory_schedules_for_ship",
         {{"pierPath", "/nowhere"}},
         "No ship found at /nowhere"},
    };
    for (const auto& r : refusals) {
      // A command that wrongly succeeds has no "error" and yields "", which shows up as a mismatch
      // against the expected text.
      EXPECT_EQ(host.call(r.cmd, r.args.dump()).value("error", ""), r.error) << r.cmd;
    }
    EXPECT_EQ(host.finish(), 0);
  }
  {
    HeadlessHost again(base);
    auto got = again.call("get_memory_schedule", Json{{"pierPath", pier}, {"op", "meld"}}.dump());
    ASSERT_TRUE(got["value"].is_object()) << got.dump();
    EXPECT_EQ(got["value"]["intervalDays"], 2);
    EXPECT_EQ(got["value"]["startTime"], "04:05");
    auto cleared =
        again.call("clear_all_memory_schedules_for_ship", Json{{"pierPath", pier}}.dump());
    ASSERT_TRUE(cleared["ok"].get<bool>()) << cleared.dump();
    // Clearing all sends an event without an "op", marked by "deletedAll" instead.
    EXPECT_EQ(payloads_of(again, "memory-schedule-updated").back(),
              (Json{{"pierPath", pier}, {"success", true}, {"deletedAll", true}}));
    EXPECT_EQ(again.finish(), 0);
  }
  // The file stays and holds an empty list; it is not deleted with its last schedule.
  EXPECT_EQ(read_file(base / "zorvek" / "zorvek_schedules.json"), "[]");
}

TEST(Schedules, StartUpRepairsTheFileAndTheFirstTickRunsWhatIsDue) {
  auto base = scratch_dir("schedules-start");
  const std::string pier = (base / "piers" / "zod").string();
  write_file(base / "zorvek" / "zorvek_ships.json", ship_file(pier));
  // The pack's `nextRunAt` of 1 is long past, so the first tick takes it. The chop's is far ahead,
  // so the error it ends with can only come from the repair of its stale "running" state, not from
  // a run.
  const Json file = Json::array({
      {{"pierPath", pier},
       {"op", "Pack"},
       {"intervalDays", 1},
       {"enabled", true},
       {"startTime", "03:00"},
       {"nextRunAt", 1}},
      {{"pierPath", pier},
       {"op", "chop"},
       {"intervalDays", 1},
       {"enabled", true},
       {"startTime", "03:00"},
       {"nextRunAt", 4102444800},
       {"lastStatus", "running"},
       {"running", true}},
  });
  write_file(base / "zorvek" / "zorvek_schedules.json", file.dump());
  HeadlessHost host(base);
  ASSERT_TRUE(wait_for_log(host, "[zorvek] Scheduled maintenance due: pack every 1 day(s)"))
      << host.stderr_text();
  // The record's runtime "/b" does not exist: the pack starts, and its run fails.
  (void)eventually([&] { return !payloads_of(host, "memory-op-done").empty(); });
  const auto done = payloads_of(host, "memory-op-done");
  // Exactly one: none would mean the wait ran out, two that the chop was run as well.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0]["success"], false);
  const std::string error = done[0]["error"];
  // Only the start of the text is fixed; what follows is the reason the start failed. The whole
  // text is kept to compare with the stored `lastError`.
  EXPECT_TRUE(error.starts_with("Failed to start `pack`: ")) << error;

  auto pack = host.call("get_memory_schedule", Json{{"pierPath", pier}, {"op", "pack"}}.dump());
  EXPECT_EQ(pack["value"]["lastStatus"], "error");
  EXPECT_EQ(pack["value"]["lastError"], error);
  EXPECT_EQ(pack["value"]["running"], false);
  // The seeded value was 1, so a greater one shows that a failed run is still given a next time.
  EXPECT_GT(pack["value"]["nextRunAt"].get<std::int64_t>(), 1) << "planned again";
  auto chop = host.call("get_memory_schedule", Json{{"pierPath", pier}, {"op", "chop"}}.dump());
  EXPECT_EQ(chop["value"]["lastStatus"], "error");
  EXPECT_EQ(chop["value"]["lastError"], "Zorvek restarted while maintenance was running.");
  EXPECT_EQ(chop["value"]["running"], false);
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace zorvek::testing

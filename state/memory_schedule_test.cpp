/*
 * Exercises the schedule record in both directions: what a minimal object and a full array read
 * as, what is written back, and the exact text of each refusal. Cases are given as JSON text and
 * pass through the parser that keeps repeated keys, without which the duplicate-key case could not
 * arise.
 */
#include "state/memory_schedule.hpp"

#include <gtest/gtest.h>

namespace zorvek::state {
namespace {

Read<MemorySchedule> read(std::string_view text) {
  auto value = parse_json_keeping_duplicates(text);
  EXPECT_TRUE(value) << text;
  return memory_schedule_from_json(*value);
}

TEST(MemorySchedule, ReadsDefaultsAndWritesAllTenKeysInOrder) {
  // The keys are shuffled and one is unknown, so the output shows that writing follows its own
  // order and drops what it does not know.
  auto s = read(R"({"enabled":true,"op":"pack","intervalDays":1,"pierPath":"/p","extra":[]})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(
      memory_schedule_to_json(*s).dump(),
      R"({"pierPath":"/p","op":"pack","intervalDays":1,"enabled":true,"startTime":"",)"
      R"("lastRunAt":null,"nextRunAt":null,"lastStatus":null,"lastError":null,"running":false})");
  // Fills all four optional fields, so one lost on the way out or back would break the equality at
  // the end. The -5 shows that run times may be negative.
  auto full = read(R"(["/p","roll",2,false,"03:00",-5,9,"error","boom",true])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->last_run_at, -5);
  EXPECT_EQ(full->last_error, "boom");
  EXPECT_TRUE(full->running);
  auto back = memory_schedule_from_json(memory_schedule_to_json(*full));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *full);
}

TEST(MemorySchedule, RefusalsCarryTheReadersText) {
  struct Case {
    const char* json;
    const char* error;
  };
  // `startTime` and `running` may be left out but may not be null, unlike the optional fields. The
  // two array rows fall on either side of the accepted lengths, with 3 and 11 values.
  const Case cases[] = {
      {R"({"pierPath":"/p","intervalDays":1,"enabled":true})", "missing field `op`"},
      {R"({"pierPath":"/p","op":"pack","op":"meld","intervalDays":1,"enabled":true})",
       "duplicate field `op`"},
      {R"({"pierPath":"/p","op":"pack","intervalDays":"1","enabled":true})",
       "invalid type: string \"1\", expected u32"},
      {R"({"pierPath":"/p","op":"pack","intervalDays":1.5,"enabled":true})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"pierPath":"/p","op":"pack","intervalDays":1,"enabled":true,"startTime":null})",
       "invalid type: null, expected a string"},
      {R"({"pierPath":"/p","op":"pack","intervalDays":1,"enabled":true,"running":null})",
       "invalid type: null, expected a boolean"},
      {R"("pack")", "invalid type: string \"pack\", expected struct MemorySchedule"},
      {"null", "invalid type: null, expected struct MemorySchedule"},
      {R"(["/p","pack",1])", "invalid length 3, expected struct MemorySchedule with 10 elements"},
      {R"(["/p","pack",1,true,"",null,null,null,null,false,1])",
       "invalid length 11, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    auto s = read(c.json);
    ASSERT_FALSE(s) << c.json;
    EXPECT_EQ(s.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace zorvek::state

/*
 * Feeds tables of texts to the operation and start-time normalisers and compares what comes back
 * with the expected text, or with nothing where the input must be refused.
 */
#include "state/schedule_fields.hpp"

#include <gtest/gtest.h>

namespace zorvek::state {
namespace {

TEST(MemoryOp, LowerCasedAsAWholeWithoutTrimming) {
  struct Case {
    const char* text;
    std::optional<std::string> op;
  };
  // The rows with a space, a letter too few or a letter too many show that the whole text has to
  // match, not a part of it.
  const Case cases[] = {
      {"pack", "pack"},
      {"PACK", "pack"},
      {"Meld", "meld"},
      {"rOLL", "roll"},
      {"chop", "chop"},
      {"PAC\xE2\x84\xAA", "pack"},  // the Kelvin sign lower-cases to k
      {" pack", std::nullopt},
      {"pack ", std::nullopt},
      {"defrag", std::nullopt},
      {"", std::nullopt},
      {"pac", std::nullopt},
      {"packs", std::nullopt},
      {"p\xC3\xA4"
       "ck",
       std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_memory_op(c.text), c.op) << c.text;
}

TEST(StartTime, AcceptsOnlyOneColonBetweenTwoUnsignedNumbersInRange) {
  struct Case {
    const char* text;
    std::optional<std::string> normalized;
  };
  // 4294967296 is 2^32, so the conversion to 32 bits fails before the hour range is looked at. The
  // long run of zeros before 1 still passes, because the value counts and not the number of
  // digits.
  const Case cases[] = {
      {"03:00", "03:00"},
      {"7:5", "07:05"},
      {"+7:05", "07:05"},
      {"003:0005", "03:05"},
      {"23:59", "23:59"},
      {"0:0", "00:00"},
      {"+0:+0", "00:00"},
      {"24:00", std::nullopt},
      {"25:00", std::nullopt},
      {"12:60", std::nullopt},
      {"1200", std::nullopt},
      {"12:00:00", std::nullopt},
      {"12:", std::nullopt},
      {":30", std::nullopt},
      {"", std::nullopt},
      {" 1:00", std::nullopt},
      {"1:00 ", std::nullopt},
      {"-1:00", std::nullopt},
      {"++1:00", std::nullopt},
      {"1:0x", std::nullopt},
      {"4294967296:00", std::nullopt},
      {"00000000000000000001:00", "01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalized_start_time(c.text), c.normalized) << c.text;
}

}  // namespace
}  // namespace zorvek::state

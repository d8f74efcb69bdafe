/*
 * Checks the strict readers from three sides: the exact refusal texts, the extreme values that
 * must still be accepted, and the parser's handling of repeated keys and malformed input. Inputs
 * are written as JSON text and go through the real parser, so the tests also cover which number
 * type the parser picks for a literal.
 */
#include "state/json_read.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zorvek::state {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Text that fails to
// parse is reported and then replaced by null.
Json parsed(std::string_view text) {
  auto value = parse_json_keeping_duplicates(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Json();
}

TEST(JsonRead, MismatchTextsUseTheReadersWording) {
  using Reader = std::function<std::optional<std::string>(const Json&)>;
  // The readers return different types, so this wraps each one into a common signature that yields
  // only the error text, or nothing when the value was accepted.
  auto err = [](auto reader) -> Reader {
    return [reader](const Json& v) -> std::optional<std::string> {
      auto r = reader(v);
      if (r) return std::nullopt;
      return r.error();
    };
  };
  struct Case {
    const char* json;
    Reader reader;
    const char* expected;
  };
  // The integer rows sit just outside the range, such as 256 for u8 and 4294967296 for u32. The
  // 1e3 row shows that an exponent makes a number a float even when its value is whole.
  const Case cases[] = {
      {R"("x")", err(read_u32), "invalid type: string \"x\", expected u32"},
      {"256", err(read_u8), "invalid value: integer `256`, expected u8"},
      {"108.5", err(read_u32), "invalid type: floating point `108.5`, expected u32"},
      {"1e3", err(read_u32), "invalid type: floating point `1000.0`, expected u32"},
      {"-1", err(read_u32), "invalid value: integer `-1`, expected u32"},
      {"4294967296", err(read_u32), "invalid value: integer `4294967296`, expected u32"},
      {"65536", err(read_u16), "invalid value: integer `65536`, expected u16"},
      {"null", err(read_string), "invalid type: null, expected a string"},
      {"{}", err(read_string), "invalid type: map, expected a string"},
      {"[1]", err(read_string), "invalid type: sequence, expected a string"},
      {"5", err(read_string), "invalid type: integer `5`, expected a string"},
      {"true", err(read_u32), "invalid type: boolean `true`, expected u32"},
      {R"("yes")", err(read_bool), "invalid type: string \"yes\", expected a boolean"},
      {R"("a\"b\\c\nd")", err(read_u8), R"(invalid type: string "a\"b\\c\nd", expected u8)"},
      {"9223372036854775808", err(read_i64),
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"-0.5", err(read_i64), "invalid type: floating point `-0.5`, expected i64"},
  };
  for (const auto& c : cases) {
    auto text = c.reader(parsed(c.json));
    // Has to stop the test here, since the next line dereferences the text.
    ASSERT_TRUE(text) << c.json << " was accepted";
    EXPECT_EQ(*text, c.expected) << c.json;
  }
}

// These are the last accepted values: one more than 255 or 4294967295 is refused in the table
// above. The padded string shows that spaces are kept.
TEST(JsonRead, AcceptsValuesAtTheEdgesOfTheirWidth) {
  EXPECT_EQ(read_u32(parsed("4294967295")).value(), 4294967295u);
  EXPECT_EQ(read_u8(parsed("255")).value(), 255);
  EXPECT_EQ(read_u16(parsed("0")).value(), 0);
  EXPECT_EQ(read_u64(parsed("18446744073709551615")).value(), 18446744073709551615ull);
  EXPECT_EQ(read_i64(parsed("-9223372036854775808")).value(), INT64_MIN);
  EXPECT_EQ(read_string(parsed(R"("  padded ")")).value(), "  padded ");
}

TEST(JsonRead, KeepsRepeatedKeysAndRefusesWhatIsNotOneJsonText) {
  auto value = parsed(R"({"a":1,"b":{"c":2,"c":3},"a":4})");
  EXPECT_EQ(key_count(value, "a"), 2u);
  EXPECT_EQ(find_key(value, "a")->get<int>(), 1);
  // Counting does not reach into nested objects: "c" occurs twice inside "b", and is counted there
  // only.
  EXPECT_EQ(key_count(*find_key(value, "b"), "c"), 2u);
  EXPECT_EQ(key_count(value, "zzz"), 0u);
  // In order: a byte order mark, trailing text, an unclosed array, empty input, a trailing comma
  // and a second value. Whitespace around one value is fine, as the last check shows.
  for (std::string_view bad : {"\xEF\xBB\xBF[]", "[] x", "[", "", "[1,]", "{\"a\":1} {}"}) {
    EXPECT_FALSE(parse_json_keeping_duplicates(bad)) << bad;
  }
  EXPECT_TRUE(parse_json_keeping_duplicates(" \t\r\n[] \n"));
}

}  // namespace
}  // namespace zorvek::state

/*
 * Pins down the limits of the JSON reader: how deep a text may nest, how NUL bytes are treated and
 * how repeated keys survive. It also checks the separate search for one top-level scalar, which
 * has to answer even for texts that the full parse refuses for their depth.
 */
#include "base/json_parse.hpp"

#include <gtest/gtest.h>

namespace zorvek::base {
namespace {

// Alternates arrays at even levels with objects at odd ones, so both kinds count towards the
// depth: `nested(3)` is `[{"k":[0]}]`.
std::string nested(std::size_t depth, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += inner.empty() ? "0" : inner;
  // Closes the levels in reverse order; testing before the decrement lets the unsigned counter
  // stop after level 0.
  for (std::size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

TEST(JsonParse, NestingHasAFixedLimit) {
  auto deepest = parse_json_keeping_duplicates(nested(kMaxJsonDepth));
  ASSERT_TRUE(deepest) << deepest.error();
  auto copy = *deepest;  // walking the deepest allowed value is safe
  EXPECT_EQ(copy, *deepest);

  for (std::size_t depth : {kMaxJsonDepth + 1, std::size_t{100'000}}) {
    SCOPED_TRACE(depth);
    auto refused = parse_json_keeping_duplicates(nested(depth));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "nested deeper than 512 levels");
  }
  // An unclosed run of brackets is refused at the first level too many, before it is built.
  EXPECT_FALSE(parse_json_keeping_duplicates(std::string(10'000'000, '[')));
  // Depth counts open containers, not how many came before.
  std::string wide = "[";
  // Opens 80,000 containers inside the outer array, but no more than nine are open at once.
  for (int i = 0; i < 10'000; ++i) wide += nested(8) + ",";
  wide += "0]";
  EXPECT_TRUE(parse_json_keeping_duplicates(wide));
}

TEST(JsonParse, ReadsByLengthSoANulByteIsRefused) {
  // The lengths are given explicitly because a view made from a plain literal would end at the
  // first NUL. The cases put the byte after a complete value, on its own and inside a string.
  for (std::string_view bad : {std::string_view("[]\0 not json", 12), std::string_view("\0", 1),
                               std::string_view("[\"a\0\"]", 6)}) {
    EXPECT_FALSE(parse_json_keeping_duplicates(bad)) << bad.size();
  }
  EXPECT_EQ(parse_json_keeping_duplicates("[\"a\\u0000\"]").value()[0].get<std::string>(),
            std::string("a\0", 2))
      << "an escaped NUL is a character of a string";
}

TEST(JsonParse, ObjectsKeepRepeatedKeysInOrderAtEveryDepth) {
  auto value = parse_json_keeping_duplicates(R"({"a":1,"b":[{"c":2,"c":[3]}],"a":{"d":4}})");
  ASSERT_TRUE(value) << value.error();
  // Comparing the dumped text shows both the order and the repeats, which a lookup by key would
  // hide.
  EXPECT_EQ(value->dump(), R"({"a":1,"b":[{"c":2,"c":[3]}],"a":{"d":4}})");
  EXPECT_EQ(value->find("a")->get<int>(), 1) << "find gives the first";
}

TEST(JsonTopLevelScalar, FindsAMemberBesideValuesOfAnyDepth) {
  // At 100,000 levels this is far beyond `kMaxJsonDepth`, yet the search copes because it keeps a
  // depth count and builds no containers.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string call = R"({"args":{"x":)" + deep + R"(},"id":7,"cmd":"get_running_ships"})";
  EXPECT_EQ(json_top_level_scalar(call, "id"), nlohmann::ordered_json(7));
  EXPECT_EQ(json_top_level_scalar(call, "cmd"), nlohmann::ordered_json("get_running_ships"));
  // The first "id" sits at depth 2 and is passed over, so the answer is 2, not 1.
  EXPECT_EQ(json_top_level_scalar(R"({"a":{"id":1},"id":2})", "id"), nlohmann::ordered_json(2));
  EXPECT_EQ(json_top_level_scalar(R"({"id":[1]})", "id"), std::nullopt);
  EXPECT_EQ(json_top_level_scalar(R"([{"id":1}])", "id"), std::nullopt);
  EXPECT_EQ(json_top_level_scalar(std::string(10'000'000, '['), "id"), std::nullopt);
}

}  // namespace
}  // namespace zorvek::base

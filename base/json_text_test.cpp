/*
 * Compares the exact text from compact_json with literals, for nested values, single doubles and a
 * string holding an invalid byte.
 */
#include "base/json_text.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvek::base {
namespace {

using Json = nlohmann::ordered_json;

TEST(CompactJson, MatchesTheLibraryButWritesShortestFloats) {
  struct Case {
    Json value;
    std::string text;
  } cases[] = {
      {Json::parse(R"({"b":1,"a":[true,null,"x\"y"],"c":{}})"),
       R"({"b":1,"a":[true,null,"x\"y"],"c":{}})"},
      {Json(100.0), "100.0"},
      {Json(33.333335876464844), "33.333335876464844"},
      {Json(0.1), "0.1"},
      {Json(-0.0), "-0.0"},
      {Json(1e300), "1e+300"},
      {Json(std::nan("")), "null"},
      {Json(std::string("bad \xFF byte")), "\"bad \xEF\xBF\xBD byte\""},
  };
  // The expected text is streamed into the failure message because all cases fail on this one
  // line.
  for (const auto& c : cases) EXPECT_EQ(compact_json(c.value), c.text) << c.text;
}

TEST(CompactJson, AFloatWidenedFromItsShortestTextStaysShort) {
  // The library's writer spends 17 digits on this one.
  const double widened = 1.0000888;
  // The inner braces form a key and value pair, so the number is written as an object's member
  // here, not as a whole document.
  EXPECT_EQ(compact_json(Json{{"percent", widened}}), R"({"percent":1.0000888})");
}

}  // namespace
}  // namespace zorvek::base

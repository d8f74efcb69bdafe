/*
 * Pins the payload's exact text and the two promises of float_json_number: the printed number
 * reads back as the same float, and it carries no digits beyond the float's shortest form. Values
 * that are not finite must come out as null.
 */
#include "runtime/progress.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zorvek::runtime {
namespace {

TEST(ProgressPayload, ThirtyTwoBitPercentWrittenShortest) {
  // Whole strings are compared, so key order and number spelling count too: 100.0 keeps its point,
  // and a total of zero gives 0.0.
  const struct {
    std::uint64_t downloaded;
    std::uint64_t total;
    const char* json;
  } cases[] = {
      {100, 300, R"({"percent":33.333336,"downloaded":100,"total":300})"},
      {200, 300, R"({"percent":66.66667,"downloaded":200,"total":300})"},
      {300, 300, R"({"percent":100.0,"downloaded":300,"total":300})"},
      {400, 300, R"({"percent":133.33334,"downloaded":400,"total":300})"},
      {16384, 0, R"({"percent":0.0,"downloaded":16384,"total":0})"},
      {0, 0, R"({"percent":0.0,"downloaded":0,"total":0})"},
      {1, 7, R"({"percent":14.285715,"downloaded":1,"total":7})"},
      // Counts past 2^24 lose precision as floats before the division, as they should.
      {16777217, 16777216, R"({"percent":100.0,"downloaded":16777217,"total":16777216})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_payload(c.downloaded, c.total).dump(), c.json)
        << c.downloaded << "/" << c.total;
  }
}

// A failed parse leaves 0, which equals none of the samples, so it shows up as a mismatch.
float read_float(const std::string& text) {
  float back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back;
}

TEST(FloatJsonNumber, AnyFloatReadsBack) {
  // Including values whose nearest double the JSON writer prints with 17 digits.
  const float samples[] = {1e-7f,      3.4028235e38f, 1.17549435e-38f, 1.4e-45f, 1.8446744e21f,
                           1.0000888f, -2.5f};
  for (float value : samples)
    EXPECT_EQ(read_float(float_json_number(value).dump()), value) << value;
}

TEST(FloatJsonNumber, PercentagesAreWrittenWithTheFloatsShortestDigits) {
  const float samples[] = {0.1f, 1.0f / 3.0f, 2.0f / 3.0f * 100.0f, 99.99999f, 0.30000001f,
                           7.0f, 12.5f,       0.0061035156f,        50.000004f};
  for (float value : samples) {
    const std::string text = float_json_number(value).dump();
    EXPECT_EQ(read_float(text), value) << text;
    char shortest[32];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
    // Reduces a number to its significant digits, since the two writers may spell one value
    // differently: 7.0 and 7 both become 7. The exponent is cut off first so that its digits are
    // not counted.
    const auto digits = [](std::string_view s) {
      s = s.substr(0, s.find_first_of("eE"));
      std::string d;
      for (char ch : s)
        if (ch >= '0' && ch <= '9') d += ch;
      while (!d.empty() && d.front() == '0') d.erase(0, 1);
      while (!d.empty() && d.back() == '0') d.pop_back();
      return d;
    };
    // Reading back alone would also accept surplus digits, such as 0.10000000149011612 for 0.1f.
    EXPECT_EQ(digits(text), digits(std::string_view(shortest, end - shortest))) << text;
  }
}

TEST(FloatJsonNumber, NotFiniteIsNull) {
  EXPECT_TRUE(float_json_number(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(float_json_number(std::numeric_limits<float>::infinity()).is_null());
}

}  // namespace
}  // namespace zorvek::runtime

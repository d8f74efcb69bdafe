/*
 * Runs the text functions over tables of inputs written as raw bytes or escapes, with the exact
 * result expected for each. The cases lean towards the edges: code points next to a limit, cut
 * sequences, empty text and bytes that can never start a sequence.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::base {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePoints) {
  std::vector<char32_t> found;
  // Walks the whole code space, surrogates included, so a code point wrongly accepted anywhere
  // shows up as an extra element.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c)) found.push_back(c);
  }
  const std::vector<char32_t> expected = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                          0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                          0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                          0x2029, 0x202F, 0x205F, 0x3000};
  // Vectors compare in order; the loop collects in ascending order, so the expected list must be
  // sorted as well.
  EXPECT_EQ(found, expected);
}

TEST(Trim, RemovesOnlyWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"  abc \t\r\n", "abc"},
      {"\u00A0\u3000x y\u2029", "x y"},
      {"\u200Bzero-width\u200B", "\u200Bzero-width\u200B"},  // U+200B is not White_Space
      {"\u0085\u1680", ""},
      {"a\xFF ", "a\xFF"},
      {" \xE2\x80", "\xE2\x80"},  // a cut sequence is kept as it is
  };
  // Inputs made only of white space must come out empty, and an invalid byte must stop the
  // trimming even beside a space that was removed.
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << "input: " << c.in;
}

TEST(Chars, CountAndTakeUseScalarValues) {
  EXPECT_EQ(count_chars(""), 0u);
  EXPECT_EQ(count_chars("zöd"), 3u);
  // U+1F680 takes four UTF-8 bytes or two UTF-16 units, so counting bytes would give 5 and
  // counting units 3.
  EXPECT_EQ(count_chars("\U0001F680x"), 2u);
  EXPECT_EQ(take_chars("zöd", 2), "zö");
  EXPECT_EQ(take_chars("\U0001F680\U0001F680", 1), "\U0001F680");
  EXPECT_EQ(take_chars("ab", 5), "ab");
  EXPECT_EQ(take_chars("ab", 0), "");
}

// The upper limit is tried from both sides: F4 8F BF BF is the last code point, and F4 90 80 80
// would be U+110000.
TEST(Utf8, StrictValidation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xB6", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC0\xAF", false},          // overlong '/'
      {"\xE0\x80\xAF", false},      // overlong
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xED\xA0\x80", false},      // surrogate U+D800
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // cut
      {"\x80", false},              // lone continuation
      {"\xFF", false},
  };
  // PrintToString escapes unprintable bytes, which keeps the failing input readable.
  for (const auto& c : cases)
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

// The number of replacements matters: E2 82 is a valid beginning and yields one, while C0 AF
// yields two because neither byte can start a sequence.
TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"ok", "ok"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE2\x82", "\uFFFD"},  // one cut sequence, one replacement
      {"\xE2\x82"
       "x",
       "\uFFFD"
       "x"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"\xF0\x9F\x9A\x80", "\U0001F680"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace zorvek::base

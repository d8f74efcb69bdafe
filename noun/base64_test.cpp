/*
 * Pins the exact text at two levels: the plain encoder on raw bytes, then the jam helpers, whose
 * output is the base64 of a four-byte little-endian length followed by that many jam bytes.
 */
#include "noun/base64.hpp"

#include <gtest/gtest.h>

#include <string>

#include "noun/jam_base64.hpp"
#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::bytes_of;

std::vector<std::uint8_t> text_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(EncodeBase64, Rfc4648Vectors) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Input lengths 0 to 6 reach each remainder mod 3 twice or more: one byte over gives "==", two
  // give "=", none gives no padding.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    EXPECT_EQ(encode_base64(text_bytes(k.input)), k.output);
  }
  // In groups of six bits these bytes are 62, 63, 62, 63, the two symbols that ASCII input above
  // never reaches.
  EXPECT_EQ(encode_base64(bytes_of({0xfb, 0xff, 0xbf})), "+/+/");
  EXPECT_EQ(encode_base64(bytes_of({0x05, 0, 0, 0, 0xc0, 0x0b, 0x13, 0x1b, 0x03})), "BQAAAMALExsD");
}

TEST(JamAtomBase64, CommandReplies) {
  struct Case {
    std::vector<std::uint8_t> data;
    const char* reply;
  };
  // Trailing zero bytes don't change the atom, so {} and {0, 0} both give 01 00 00 00 02.
  const Case cases[] = {
      {bytes_of({97, 98, 99}), "BQAAAMALExsD"},
      {{}, "AQAAAAI="},
      {bytes_of({0, 0}), "AQAAAAI="},
      {bytes_of({1}), "AQAAAAw="},
      {bytes_of({1, 0, 0}), "AQAAAAw="},
      // Leading zero bytes count: this is 256 (jam 60 00 02), not 1.
      {bytes_of({0, 1}), "AwAAAGAAAg=="},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.data));
    EXPECT_EQ(jam_atom_base64(k.data), k.reply);
  }
}

TEST(JamCellBase64, CommandReplies) {
  struct Case {
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> tail;
    const char* reply;
  };
  // [5 5] ends in a backreference to position 2, while [1 1] spells its short atom twice.
  const Case cases[] = {
      {{}, {}, "AQAAACk="},
      {bytes_of({1}), bytes_of({2}), "AgAAADES"},
      {bytes_of({5}), bytes_of({5}), "AwAAAOFOAg=="},
      {bytes_of({1}), bytes_of({1}), "AgAAADED"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.head) + " " + ::testing::PrintToString(k.tail));
    EXPECT_EQ(jam_cell_base64(k.head, k.tail), k.reply);
  }
}

}  // namespace
}  // namespace zorvek::noun

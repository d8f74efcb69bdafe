#include "noun/decimal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "noun/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::bytes_of;

TEST(DecimalText, AnySize) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* text;
  };
  const Case cases[] = {
      {{}, "0"},
      {bytes_of({0, 0}), "0"},
      {bytes_of({7}), "7"},
      {bytes_of({0, 1}), "256"},
      {bytes_of({0x00, 0xca, 0x9a, 0x3b}), "1000000000"},
      {bytes_of({0xff, 0xc9, 0x9a, 0x3b}), "999999999"},
      {std::vector<std::uint8_t>(8, 0xff), "18446744073709551615"},
      {bytes_of({0, 0, 0, 0, 0, 0, 0, 0, 1}), "18446744073709551616"},
      // 10^30 crosses several 10^9 chunks that must keep their inner zeros.
      {bytes_of({0x00, 0x00, 0x00, 0x40, 0xea, 0xed, 0x74, 0x46, 0xd0, 0x9c, 0x2c, 0x9f, 0x0c}),
       "1000000000000000000000000000000"},
      // "hello world"
      {bytes_of({104, 101, 108, 108, 111, 32, 119, 111, 114, 108, 100}),
       "121404708502361365413651816"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(decimal_text(k.bytes), k.text);
  }
}

}  // namespace
}  // namespace zorvek::noun

#include "noun/decimal.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/test_nouns.hpp"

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

// The plain conversion, one division of the whole number by 10^9 for every nine digits.
std::string decimal_by_division(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint32_t> limbs((bytes.size() + 3) / 4, 0);  // least significant first
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    limbs[i / 4] |= std::uint32_t{bytes[i]} << (8 * (i % 4));
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  if (limbs.empty()) return "0";
  std::string reversed;
  while (!limbs.empty()) {
    std::uint64_t remainder = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / 1'000'000'000);
      remainder = current % 1'000'000'000;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    for (int d = 0; d < 9 && (remainder != 0 || !limbs.empty()); ++d) {
      reversed += static_cast<char>('0' + remainder % 10);
      remainder /= 10;
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

// Large atoms take the split-and-multiply path: every size around its thresholds and powers of
// two, with random bytes, all bits set, a lone top bit and long runs of zero limbs.
TEST(DecimalText, LargeNumbersAgreeWithPlainDivision) {
  std::mt19937_64 rng(18);
  for (const std::size_t size : {255u, 256u, 257u, 511u, 512u, 513u, 777u, 1024u, 2049u, 6000u}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      SCOPED_TRACE(::testing::Message() << size << " bytes, pattern " << pattern);
      std::vector<std::uint8_t> bytes(size, 0);
      for (std::size_t i = 0; i < size; ++i) {
        switch (pattern) {
          case 0:
            bytes[i] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            bytes[i] = 0xff;
            break;
          case 2:
            bytes[i] = i + 1 == size ? 0x80 : 0;
            break;
          default:
            bytes[i] = (i / 64) % 3 == 0 ? static_cast<std::uint8_t>(rng()) : 0;
        }
      }
      EXPECT_EQ(decimal_text(bytes), decimal_by_division(bytes));
    }
  }
}

}  // namespace
}  // namespace zorvek::noun

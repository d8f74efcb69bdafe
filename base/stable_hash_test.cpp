#include "base/stable_hash.hpp"

#include <gtest/gtest.h>

namespace zorvek::base {
namespace {

TEST(StableHash, KnownValues) {
  EXPECT_EQ(hex16(stable_hash("C:\\ships\\zod")), "7376e20424a85129");
  EXPECT_EQ(hex16(stable_hash("")), "30406ea523c53def");
}

TEST(StableHash, RetrySpreadValue) {
  // pier "abc", op "pack", second 0: h mod 31 is 14.
  const std::uint64_t h = StableHasher().add("abc").add("pack").add(std::int64_t{0}).finish();
  EXPECT_EQ(h % 31, 14u);
}

TEST(StableHash, SequenceEqualsItsByteStream) {
  // Values are a byte stream: splitting it differently gives the same hash.
  const std::uint64_t a = StableHasher().add("abcdefghij").add(std::int64_t{-2}).finish();
  const std::uint64_t b = StableHasher()
                              .add_bytes("abcdefghij\xFF")
                              .add_bytes(std::string_view("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8))
                              .finish();
  EXPECT_EQ(a, b);
  EXPECT_NE(stable_hash("C:/ships/zod"), stable_hash("C:\\ships\\zod"));
}

TEST(StableHash, HexKeepsLeadingZeros) {
  EXPECT_EQ(hex16(0), "0000000000000000");
  EXPECT_EQ(hex16(0xABCULL), "0000000000000abc");
}

}  // namespace
}  // namespace zorvek::base

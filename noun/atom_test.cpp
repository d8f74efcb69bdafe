/*
 * Checks how atoms are built, measured, converted and compared, with inputs chosen around byte
 * boundaries and trailing zeros. The table tests run each row through one constructor and compare
 * the bytes and bit length; the later tests use `from_exact_bytes` to reach atoms that the
 * trimming constructors can't produce.
 */
#include "noun/atom.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::bytes_of;

// Only high-order zeros go: {0, 0, 0x80, 0} keeps its two low zero bytes and counts 8 x 2 + 8 = 24
// bits.
TEST(AtomFromBytes, DropsTrailingZerosAndCountsBits) {
  struct Case {
    std::vector<std::uint8_t> input;
    std::vector<std::uint8_t> bytes;
    std::uint64_t bit_len;
  };
  const Case cases[] = {
      {{}, {}, 0},
      {bytes_of({0, 0, 0}), {}, 0},
      {bytes_of({1, 0}), bytes_of({1}), 1},
      {bytes_of({0, 1}), bytes_of({0, 1}), 9},
      {bytes_of({97, 98, 99}), bytes_of({97, 98, 99}), 23},
      {bytes_of({0xff}), bytes_of({0xff}), 8},
      {bytes_of({0, 0, 0x80, 0}), bytes_of({0, 0, 0x80}), 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    const Atom atom = Atom::from_bytes(c.input);
    EXPECT_EQ(atom.bytes(), c.bytes);
    EXPECT_EQ(atom.bit_len(), c.bit_len);
  }
  EXPECT_EQ(Atom::from_bytes(std::string_view("abc")), Atom::from_bytes(bytes_of({97, 98, 99})));
}

// The rows step across byte boundaries, as from 255 (8 bits, one byte) to 256 (9 bits, two bytes).
// The largest value exceeds the seven bytes a word can hold, so it covers the boxed form.
TEST(AtomFromU64, MinimalBytes) {
  struct Case {
    std::uint64_t n;
    std::size_t byte_count;
    std::uint64_t bit_len;
  };
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 1},
      {255, 1, 8},
      {256, 2, 9},
      {65535, 2, 16},
      {65536, 3, 17},
      {std::numeric_limits<std::uint64_t>::max(), 8, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Atom atom = Atom::from_u64(c.n);
    EXPECT_EQ(atom.bytes().size(), c.byte_count);
    EXPECT_EQ(atom.bit_len(), c.bit_len);
    EXPECT_EQ(atom.as_u64(), c.n);
  }
  EXPECT_EQ(Atom::from_u64(256).bytes(), bytes_of({0, 1}));
  EXPECT_EQ(Atom::from_u64(std::numeric_limits<std::uint64_t>::max()).bytes(),
            std::vector<std::uint8_t>(8, 0xff));
}

TEST(AtomAsU64, NoneBeyondEightBytesWhateverTheirValue) {
  EXPECT_EQ(Atom().as_u64(), 0u);
  // Byte 0 is the lowest, so the bytes read in reverse order in the hex literal.
  EXPECT_EQ(Atom::from_bytes(bytes_of({1, 2, 3, 4, 5, 6, 7, 8})).as_u64(), 0x0807060504030201u);
  EXPECT_EQ(Atom::from_bytes(bytes_of({1, 0, 0, 0, 0, 0, 0, 0, 1})).as_u64(), std::nullopt);
  // Only the decoder keeps a zero ninth byte; the count of bytes is what decides.
  EXPECT_EQ(Atom::from_exact_bytes({1, 0, 0, 0, 0, 0, 0, 0, 0}).as_u64(), std::nullopt);
}

TEST(AtomEquality, TrailingZeroByteIsNotTheCanonicalAtom) {
  const Atom exact = Atom::from_exact_bytes({5, 0});
  // The zero last byte adds no bits, leaving 8 x 1 + 0; the canonical 5 has 3.
  EXPECT_EQ(exact.bit_len(), 8u);
  EXPECT_NE(exact, Atom::from_u64(5));
  // With no trailing zero to keep, the exact constructor yields the same word as `from_u64`.
  EXPECT_EQ(Atom::from_exact_bytes({5}), Atom::from_u64(5));
}

}  // namespace
}  // namespace zorvek::noun

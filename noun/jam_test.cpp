#include "noun/jam.hpp"

#include <gtest/gtest.h>

#include "noun/decimal.hpp"
#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::a;
using testing::bytes_of;
using testing::c;
using testing::stream;

TEST(Jam, StandardVectors) {
  struct Case {
    const char* name;
    Noun noun;
    const char* decimal;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"0", a(0), "2", bytes_of({0x02})},
      {"1", a(1), "12", bytes_of({0x0c})},
      {"2", a(2), "72", bytes_of({0x48})},
      {"3", a(3), "104", bytes_of({0x68})},
      {"5", a(5), "184", bytes_of({0xb8})},
      {"[0 0]", c(a(0), a(0)), "41", bytes_of({0x29})},
      {"[1 1]", c(a(1), a(1)), "817", bytes_of({0x31, 0x03})},
      {"[2 2]", c(a(2), a(2)), "37153", bytes_of({0x21, 0x91})},
      {"[1 2]", c(a(1), a(2)), "4657", bytes_of({0x31, 0x12})},
      {"[4660 4660]", c(a(4660), a(4660)), "2475795841", bytes_of({0x81, 0xa5, 0x91, 0x93})},
      {"[[1 2] [1 2]]", c(c(a(1), a(2)), c(a(1), a(2))), "4835525", bytes_of({0xc5, 0xc8, 0x49})},
      {"abc", Noun(Atom::from_bytes("abc")), "13339134912",
       bytes_of({0xc0, 0x0b, 0x13, 0x1b, 0x03})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Atom j = jam(k.noun);
    EXPECT_EQ(j.bytes(), k.bytes);
    EXPECT_EQ(decimal_text(j.bytes()), k.decimal);
    EXPECT_EQ(j, Atom::from_bytes(k.bytes));
  }
}

TEST(Jam, RepeatsFollowTheTieBreak) {
  struct Case {
    const char* name;
    Noun noun;
    const char* bits;  // stream order
  };
  const Case cases[] = {
      // A repeated cell is a backreference even where writing it again would be shorter.
      {"[[0 0] [0 0]]", c(c(a(0), a(0)), c(a(0), a(0))), "10 10 01 01 11 001001"},
      // 1-bit and 2-bit atoms never beat their position and are always written again.
      {"[1 1 1]", c(a(1), c(a(1), a(1))), "10 0011 10 0011 0011"},
      {"[2 2 2]", c(a(2), c(a(2), a(2))), "10 0001001 10 0001001 0001001"},
      // 5 (3 bits) at position 2 (2 bits): backreference.
      {"[5 5]", c(a(5), a(5)), "10 0001 1101 11 001001"},
      // 5 at position 10 (4 bits) does not beat it: written again.
      {"[[0 0] 5 5]", c(c(a(0), a(0)), c(a(5), a(5))), "10 100101 10 00011101 00011101"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(jam(k.noun), stream(k.bits));
  }
}

TEST(Jam, EachCallStartsWithNothingRecorded) {
  // Earlier jams on this thread saw the same values at other positions, and their nouns are
  // gone; none of that may leak into a later encoding.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      Noun earlier = c(c(a(9), a(4660)), c(a(1), a(2)));
      for (int i = 0; i < 100'000; ++i) earlier = c(a(static_cast<std::uint64_t>(i)), earlier);
      (void)jam(earlier);
    }
    EXPECT_EQ(jam(c(a(4660), a(4660))).bytes(), bytes_of({0x81, 0xa5, 0x91, 0x93}));
    EXPECT_EQ(jam(c(c(a(1), a(2)), c(a(1), a(2)))).bytes(), bytes_of({0xc5, 0xc8, 0x49}));
  }
}

TEST(Jam, CanonicalNounsEndInANonZeroByte) {
  for (const Noun& n : {a(0), a(256), c(a(0), a(0)), c(a(1 << 20), a(0)), c(a(0), a(1 << 20))}) {
    const Atom j = jam(n);
    ASSERT_FALSE(j.bytes().empty());
    EXPECT_NE(j.bytes().back(), 0);
    EXPECT_EQ(j.bit_len(), bit_len_of(j.bytes()));
  }
}

TEST(WriteSizedAtom, WritesTagThenMat) {
  struct Case {
    std::uint64_t value;
    const char* bits;
  };
  const Case cases[] = {
      {0, "0 1"},
      {1, "0 01 1"},
      {2, "0 001 0 01"},
      {4660, "0 00001 101 0010110001001"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    BitWriter w;
    w.write_bit(true);  // start off a byte boundary
    write_sized_atom(Atom::from_u64(k.value), w);
    EXPECT_EQ(w.take_atom(), stream(std::string("1") + k.bits));
  }
}

}  // namespace
}  // namespace zorvek::noun

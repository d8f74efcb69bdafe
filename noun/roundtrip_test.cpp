// jam then cue over many shapes: random nouns, megabyte atoms at every bit offset, and nouns
// nested a million deep decoded, compared, hashed and freed on a small stack.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "noun/cue.hpp"
#include "noun/jam.hpp"
#include "platform/thread.hpp"
#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::a;
using testing::c;

Atom random_atom(std::mt19937_64& rng) {
  switch (rng() % 6) {
    case 0:
      return Atom();
    case 1:
      return Atom::from_u64(rng() % 4);
    case 2:
      return Atom::from_u64(rng() % 5000);
    case 3:
      return Atom::from_u64(rng());
    default: {
      std::vector<std::uint8_t> bytes(rng() % 40);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      return Atom::from_bytes(bytes);
    }
  }
}

// A random noun whose parts sometimes repeat: by sharing an earlier box, or as an equal copy.
Noun random_noun(std::mt19937_64& rng, int budget, std::vector<SharedNoun>& earlier) {
  if (!earlier.empty() && rng() % 5 == 0) {
    const SharedNoun& pick = earlier[rng() % earlier.size()];
    if (rng() % 2 == 0) return *pick;
    const Noun deep_copy_by_value = cue(jam(*pick)).value();
    return deep_copy_by_value;
  }
  if (budget <= 1 || rng() % 3 == 0) return random_atom(rng);
  const int head_budget = static_cast<int>(rng() % static_cast<unsigned>(budget));
  Noun head = random_noun(rng, head_budget, earlier);
  Noun tail = random_noun(rng, budget - head_budget - 1, earlier);
  Noun cell = Noun::cell(std::move(head), std::move(tail));
  earlier.emplace_back(cell);
  return cell;
}

TEST(RoundTrip, RandomNouns) {
  std::mt19937_64 rng(20261216);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    std::vector<SharedNoun> earlier;
    const Noun n = random_noun(rng, 1 + static_cast<int>(rng() % 60), earlier);
    const Atom j = jam(n);
    ASSERT_FALSE(j.bytes().empty());
    ASSERT_NE(j.bytes().back(), 0);
    const auto back = cue(j);
    ASSERT_TRUE(back.has_value()) << to_string(back.error());
    ASSERT_EQ(*back, n);
    ASSERT_EQ(noun_hash(*back), noun_hash(n));
    // Sharing differs between the two; the encoding must not.
    ASSERT_EQ(jam(*back), j);
  }
}

// The noun with every atom replaced by the canonical atom of its integer.
Noun integers_of(const Noun& n) {
  if (const Atom* atom = n.as_atom()) return Atom::from_bytes(atom->bytes());
  return Noun::cell(integers_of(n.as_cell()->head()), integers_of(n.as_cell()->tail()));
}

// Whatever cue accepts, jam of the result decodes again, to the same integers: an atom read
// from a wasteful encoding (value bits above its highest 1) is written by its significant bits.
TEST(RoundTrip, EveryAcceptedInputJamsToTheSameIntegers) {
  struct Case {
    const char* name;
    Atom input;
  };
  const Case cases[] = {
      {"17 zero bits, then stray bytes",
       Atom::from_bytes(testing::bytes_of({0xc0, 0, 0, 0, 0, 0, 0x28}))},
      {"1 in 9 bits", testing::stream("0 00001 100 100000000 1")},
      {"[1 in 9 bits, 1]", testing::stream("10 0 00001 100 100000000 0 011")},
      {"[0 in 3 bits, 0 in 3 bits] as a backreference",
       testing::stream("10 0 0011 000 11 0010 01")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto n = cue(k.input);
    ASSERT_TRUE(n.has_value()) << to_string(n.error());
    const Atom j = jam(*n);
    const auto back = cue(j);
    ASSERT_TRUE(back.has_value()) << to_string(back.error());
    EXPECT_EQ(*back, integers_of(*n));
  }
  // And over random short inputs, most of which are not canonical.
  std::mt19937_64 rng(12);
  int accepted = 0;
  for (int i = 0; i < 200'000; ++i) {
    std::vector<std::uint8_t> bytes(1 + rng() % 8);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    const auto n = cue(Atom::from_bytes(bytes));
    if (!n) continue;
    ++accepted;
    const auto back = cue(jam(*n));
    ASSERT_TRUE(back.has_value()) << ::testing::PrintToString(bytes);
    ASSERT_EQ(*back, integers_of(*n)) << ::testing::PrintToString(bytes);
  }
  EXPECT_GT(accepted, 1000);
}

TEST(Jam, WritesAnAtomByItsSignificantBits) {
  EXPECT_EQ(jam(Atom::from_exact_bytes({5, 0, 0})), jam(a(5)));
  EXPECT_EQ(jam(Atom::from_exact_bytes({0, 0})), jam(a(0)));
  EXPECT_EQ(jam(c(Atom::from_exact_bytes({0, 1, 0}), a(1))), jam(c(a(256), a(1))));
}

// The bits of `atom` from `from`, `count` of them, as '0'/'1' in stream order.
std::string bits_of(const Atom& atom, std::uint64_t from, std::uint64_t count) {
  std::string out;
  for (std::uint64_t i = from; i < from + count; ++i) {
    const auto byte = static_cast<std::size_t>(i / 8);
    out += byte < atom.bytes().size() && ((atom.bytes()[byte] >> (i % 8)) & 1) ? '1' : '0';
  }
  return out;
}

TEST(RoundTrip, MegabyteAtomAtEveryBitOffset) {
  std::mt19937_64 rng(7);
  std::vector<std::uint8_t> bytes(1 << 20);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  bytes.back() = 0x5a;
  const Atom big = Atom::from_bytes(bytes);
  // mat(big): bit_len 2^23 - 1 needs c = 23: 23 zeros, a 1, 22 length bits, then the value.
  const std::uint64_t prefix = 23 + 1 + 22;
  for (std::uint64_t lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE(lead);
    // [x big] where x is 2^lead - 1 bits long moves the value to a different bit offset.
    const Noun x = a((std::uint64_t{1} << lead) >> 1);
    const Atom j = jam(c(x, big));
    const std::uint64_t start = jam(x).bit_len() + 2 + 1 + prefix;
    EXPECT_EQ(bits_of(j, start, 4096), bits_of(big, 0, 4096));
    EXPECT_EQ(bits_of(j, start + big.bit_len() - 4096, 4096),
              bits_of(big, big.bit_len() - 4096, 4096));
    EXPECT_EQ(j.bit_len(), start + big.bit_len());
    const auto back = cue(j);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->as_cell()->tail(), Noun(big));
  }
}

TEST(RoundTrip, LongAtomRepeatsAsBackreference) {
  std::vector<std::uint8_t> bytes(1000, 0xab);
  const Noun big = Atom::from_bytes(bytes);
  const Atom j = jam(c(big, big));
  EXPECT_LT(j.bytes().size(), 1100u);
  const auto back = cue(j);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->as_cell()->head_ref().same_box(back->as_cell()->tail_ref()));
}

constexpr std::size_t kSmallStack = 1 << 20;
constexpr int kDepth = 1'000'000;

TEST(DeepNouns, MillionDeepListsOnAOneMebibyteStack) {
  auto done = platform::run_with_stack(kSmallStack, [] {
    // Right-nested [1 2 3 ... 0] and left-nested [[[0 1] 2] ...]: the decoder's open cells pile
    // up in the second, its finished nouns in the first.
    for (const bool right : {true, false}) {
      SCOPED_TRACE(right ? "right-nested" : "left-nested");
      Noun list = a(0);
      for (int i = kDepth; i > 0; --i) {
        list = right ? c(a(static_cast<std::uint64_t>(i % 300)), std::move(list))
                     : c(std::move(list), a(static_cast<std::uint64_t>(i % 300)));
      }
      const Atom j = jam(list);
      auto back = cue(j);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(*back, list);
      EXPECT_EQ(noun_hash(*back), noun_hash(list));
      Noun copy = *back;
      back = Noun();  // copy still holds every box
      EXPECT_EQ(copy, list);
      list = Noun();
      copy = Noun();
    }
  });
  ASSERT_TRUE(done.has_value()) << done.error();
}

TEST(DeepNouns, HostileNestingDecodesOnAOneMebibyteStack) {
  // A reply that is nothing but open cells, then one atom: depth half its bit count.
  BitWriter w;
  for (int i = 0; i < kDepth; ++i) w.write_bits(0b01, 2);
  w.write_bits(0b1100, 4);
  const Atom input = w.take_atom();
  auto done = platform::run_with_stack(kSmallStack, [&] {
    const auto decoded = cue(input);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), CueError::InvalidTag);
  });
  ASSERT_TRUE(done.has_value()) << done.error();
}

}  // namespace
}  // namespace zorvek::noun

#include "noun/cue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "noun/jam.hpp"
#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::a;
using testing::c;
using testing::stream;
using testing::twice;

TEST(Cue, StandardExamples) {
  struct Case {
    std::uint64_t input;
    Noun expected;
  };
  const Case cases[] = {
      {2, a(0)},
      {12, a(1)},
      {6, a(0)},  // the bit after the root is ignored
      {72, a(2)},
      {184, a(5)},
      {41, c(a(0), a(0))},
      {817, c(a(1), a(1))},
      {37153, c(a(2), a(2))},
      {4657, c(a(1), a(2))},
      {2475795841, c(a(4660), a(4660))},
      {4835525, c(c(a(1), a(2)), c(a(1), a(2)))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    const auto decoded = cue(Atom::from_u64(k.input));
    ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
    EXPECT_EQ(*decoded, k.expected);
  }
}

TEST(Cue, BackreferencesShareTheFirstBox) {
  const auto cells = cue(Atom::from_u64(4835525));
  ASSERT_TRUE(cells.has_value());
  EXPECT_TRUE(cells->as_cell()->head_ref().same_box(cells->as_cell()->tail_ref()));
  // [5 5]: the tail refers back to the atom at position 2.
  const auto atoms = cue(Atom::from_u64(0x024ee1));
  ASSERT_TRUE(atoms.has_value());
  EXPECT_EQ(*atoms, c(a(5), a(5)));
  EXPECT_TRUE(atoms->as_cell()->head_ref().same_box(atoms->as_cell()->tail_ref()));
  // A backreference to a 0 atom that a standard encoder would write again is still accepted.
  const auto zeros = cue(stream("10 01 11 001001"));
  ASSERT_TRUE(zeros.has_value());
  EXPECT_EQ(*zeros, c(a(0), a(0)));
  EXPECT_TRUE(zeros->as_cell()->head_ref().same_box(zeros->as_cell()->tail_ref()));
}

TEST(Cue, ValueSpelledWithSpareBitsKeepsItsBytes) {
  // The atom 1 written with a length of 9 bits, then a stray 1 so the input reaches that far.
  const auto decoded = cue(stream("0 00001 100 100000000 1"));
  ASSERT_TRUE(decoded.has_value());
  const Atom* atom = decoded->as_atom();
  ASSERT_NE(atom, nullptr);
  EXPECT_EQ(atom->bytes(), testing::bytes_of({1, 0}));
  EXPECT_NE(*decoded, a(1));
}

TEST(Cue, MalformedInputNamesItsFault) {
  struct Case {
    const char* name;
    Atom input;
    CueError error;
  };
  const std::string wide_position = "11 0000000 1 100000 1" + std::string(64, '0') + " 1";
  const std::string huge_length = "0 " + std::string(64, '0') + " 1 " + std::string(63, '1');
  const std::string endless_prefix = "0 " + std::string(65, '0') + " 1 " + std::string(80, '1');
  const Case cases[] = {
      {"empty input", Atom(), CueError::InvalidTag},
      {"1: cut after a cell's first tag bit", Atom::from_u64(1), CueError::InvalidTag},
      {"3: backreference without a position", Atom::from_u64(3), CueError::InvalidLen},
      {"8: cut inside the length bits", Atom::from_u64(8), CueError::InvalidLen},
      {"4: cut inside the value bits", Atom::from_u64(4), CueError::AtomBuilding},
      {"27: backreference into an empty cache", Atom::from_u64(27), CueError::CacheMiss},
      {"121: backreference to the open cell", Atom::from_u64(121), CueError::CacheMiss},
      {"backreference into the middle of an atom", stream("10 0011 11 001011"),
       CueError::CacheMiss},
      {"position of 65 bits", stream(wide_position), CueError::InvalidBackref},
      {"cell with no tail", stream("10 0011"), CueError::InvalidTag},
      {"cell with no head", stream("10"), CueError::InvalidTag},
      // Hostile lengths: refused before anything is allocated for them.
      {"length of 2^64 - 1 bits", stream(huge_length), CueError::AtomBuilding},
      {"length prefix of 65 zeros", stream(endless_prefix), CueError::InvalidLen},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto decoded = cue(k.input);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), k.error) << to_string(decoded.error());
  }
}

TEST(Cue, ErrorTexts) {
  struct Case {
    CueError error;
    const char* text;
  };
  const Case cases[] = {
      {CueError::AtomBuilding, "building an atom a bit at a time failed"},
      {CueError::CacheMiss,
       "a key that was expected to be in the cache was missing from the cache"},
      {CueError::InvalidBackref, "encountered an invalid backreference"},
      {CueError::InvalidLen, "encountered an invalid length"},
      {CueError::InvalidTag, "encountered an invalid tag"},
      {CueError::OverBudget, "the decoded noun would take more memory than a reply may use"},
  };
  for (const Case& k : cases) EXPECT_EQ(to_string(k.error), k.text);
}

TEST(Cue, TheBudgetCountsWhatTheDecodingAllocates) {
  // A cell's box is 32 bytes; an atom of more than seven bytes takes a 24-byte header and its
  // bytes, as the allocator rounds them (a header word, a multiple of 16); a short atom and a
  // backreference take nothing. An input with backreferences pays for its table of targets: a
  // word of marks for every 64 input bits up to the last position named, a word for every eight
  // of those, and a word for every position named.
  const Noun long_atom = Atom::from_bytes("ten bytes!");
  struct Case {
    const char* name;
    Noun noun;
    std::uint64_t cost;
  };
  Noun doubling = a(1);
  for (int i = 0; i < 64; ++i) doubling = twice(SharedNoun(std::move(doubling)));
  const Case cases[] = {
      {"short atom", a(7), 0},
      {"long atom", long_atom, 48},
      {"one cell", c(a(1), a(2)), 32},
      {"list", testing::chain({1, 2, 3, 4}), 3 * 32},
      {"repeated long atom", c(long_atom, long_atom), 32 + 48 + 8 * (1 + 1 + 1)},
      {"2^65 nodes in 64 boxes", doubling, 64 * 32 + 8 * (2 + 1 + 63)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Atom input = jam(k.noun);
    const auto within = cue(input, k.cost);
    ASSERT_TRUE(within.has_value()) << to_string(within.error());
    EXPECT_EQ(*within, k.noun);
    if (k.cost > 0) {
      const auto past = cue(input, k.cost - 1);
      ASSERT_FALSE(past.has_value());
      EXPECT_EQ(past.error(), CueError::OverBudget);
    }
  }
}

TEST(Cue, AnInputErrorBeforeTheBudgetIsReachedIsThatError) {
  // [1 2] cut after the head: the tail's tag is missing, whatever the budget.
  EXPECT_EQ(cue(stream("10 0011"), 32).error(), CueError::InvalidTag);
  // The cell's box alone is past a budget of 8 bytes.
  EXPECT_EQ(cue(stream("10 0011"), 8).error(), CueError::OverBudget);
}

// [from from+1 ... count-1 0]
Noun numbers(std::uint64_t from, std::uint64_t count) {
  Noun list = a(0);
  for (std::uint64_t i = count; i-- > from;) list = c(a(i), std::move(list));
  return list;
}

TEST(Cue, APartKeptFromADecodedReplyOutlivesIt) {
  // Decoded cells share memory with their neighbours; what is still referred to must stay
  // whole when the rest goes, whichever thread lets it go, and while other replies reuse the
  // memory that was given back.
  const Atom input = jam(numbers(0, 20'000));
  auto decoded = cue(input);
  ASSERT_TRUE(decoded.has_value());
  const Noun* at = &*decoded;
  for (int i = 0; i < 15'000; ++i) at = &at->as_cell()->tail();
  Noun kept = *at;
  decoded = Noun();
  for (int round = 0; round < 3; ++round) {
    auto other = cue(jam(numbers(100, 20'000)));
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(kept, numbers(15'000, 20'000));
  }
  auto elsewhere = cue(input);
  ASSERT_TRUE(elsewhere.has_value());
  std::thread([moved = std::move(*elsewhere)]() mutable { moved = Noun(); }).join();
  EXPECT_EQ(kept, numbers(15'000, 20'000));
}

TEST(ReadSizedAtom, ReadsMatAtTheReaderPosition) {
  // A leading 1, then mat(4660), then a trailing 1 that is left unread.
  const Atom input = stream("1 00001 101 0010110001001 1");
  BitReader reader(input);
  ASSERT_TRUE(reader.read_bit());
  const auto atom = read_sized_atom(reader);
  ASSERT_TRUE(atom.has_value());
  EXPECT_EQ(*atom, Atom::from_u64(4660));
  EXPECT_EQ(reader.position(), 1u + 5 + 3 + 13);
  EXPECT_EQ(reader.remaining(), 1u);
}

TEST(Cue, ReplyOfAFewBytesForATreeOf2To65Nodes) {
  Noun tree = a(1);
  for (int i = 0; i < 64; ++i) tree = twice(SharedNoun(std::move(tree)));
  const Atom input = jam(tree);
  EXPECT_LE(input.bytes().size(), 129u);
  const auto decoded = cue(input);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, tree);
  EXPECT_EQ(noun_hash(*decoded), noun_hash(tree));
  EXPECT_EQ(jam(*decoded), input);
  const Cell* top = decoded->as_cell();
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->head_ref().same_box(top->tail_ref()));
}

}  // namespace
}  // namespace zorvek::noun

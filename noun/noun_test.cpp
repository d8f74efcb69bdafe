#include "noun/noun.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "tests/support/test_nouns.hpp"

namespace zorvek::noun {
namespace {

using testing::a;
using testing::c;
using testing::chain;
using testing::twice;

TEST(NounEquality, ByValue) {
  struct Case {
    const char* name;
    Noun left;
    Noun right;
    bool equal;
  };
  const Case cases[] = {
      {"cells built apart", c(a(1), a(2)), c(a(1), a(2)), true},
      {"swapped", c(a(1), a(2)), c(a(2), a(1)), false},
      {"atom against cell", a(0), c(a(0), a(0)), false},
      {"cell against atom", c(a(0), a(0)), a(0), false},
      {"deeper difference", chain({1, 2, 3, 4}), chain({1, 2, 3, 5}), false},
      {"head shape", c(c(a(1), a(2)), a(3)), c(a(1), c(a(2), a(3))), false},
      {"text atoms", Noun(Atom::from_bytes("abc")), Noun(Atom::from_bytes("abc")), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.left == k.right, k.equal);
    if (k.equal) {
      EXPECT_EQ(noun_hash(k.left), noun_hash(k.right));
    }
  }
}

TEST(NounEquality, SharedAndCopiedBoxesAgree) {
  const SharedNoun inner(c(a(7), a(8)));
  const Noun shared = twice(inner);
  const Noun apart = c(c(a(7), a(8)), c(a(7), a(8)));
  EXPECT_EQ(shared, apart);
  EXPECT_EQ(apart, shared);
  EXPECT_EQ(noun_hash(shared), noun_hash(apart));
  const Noun copy = shared;  // two references to the same boxes
  EXPECT_TRUE(copy.as_cell()->head_ref().same_box(shared.as_cell()->head_ref()));
  EXPECT_EQ(copy, shared);
}

TEST(NounHash, DistinguishesNearbyNouns) {
  // Not a promise of no collisions; these pairs differ only in order or form, which a careless
  // combination of head and tail would conflate.
  std::unordered_set<std::uint64_t> seen;
  for (const Noun& n :
       {c(a(1), a(2)), c(a(2), a(1)), a(0), c(a(0), a(0)), a(1),
        Noun(Atom::from_exact_bytes({1, 0})), c(c(a(1), a(2)), a(3)), c(a(1), c(a(2), a(3)))}) {
    EXPECT_TRUE(seen.insert(noun_hash(n)).second);
  }
}

// [x x] nested `levels` deep over one box per level: a tree of 2^levels leaves.
Noun doubling_tree(int levels) {
  Noun n = a(1);
  for (int i = 0; i < levels; ++i) n = twice(SharedNoun(std::move(n)));
  return n;
}

TEST(NounEquality, HugeSharedTreesCompareAndHashByBox) {
  // Each side stands for 2^80 leaves; only a walk over boxes can finish.
  const Noun left = doubling_tree(80);
  const Noun right = doubling_tree(80);
  EXPECT_EQ(left, right);
  EXPECT_EQ(noun_hash(left), noun_hash(right));
  EXPECT_FALSE(left == doubling_tree(79));
  Noun other = a(2);
  for (int i = 0; i < 80; ++i) other = twice(SharedNoun(std::move(other)));
  EXPECT_FALSE(left == other);
}

TEST(SharedNoun, CopiesShareTheBoxAndIntoValueHandsItOver) {
  SharedNoun alone(c(a(1), a(2)));
  EXPECT_EQ(std::move(alone).into_value(), c(a(1), a(2)));
  // A cell and a long atom live in boxes; a copy is one more reference to the same box.
  for (const Noun& boxed : {c(a(9), a(9)), Noun(Atom::from_bytes("nine bytes"))}) {
    SharedNoun one(boxed);
    SharedNoun two = one;
    EXPECT_TRUE(two.same_box(one));
    EXPECT_EQ(two.use_count(), 3u);  // with `boxed`
    EXPECT_EQ(std::move(two).into_value(), boxed);
    EXPECT_EQ(one.use_count(), 2u);
  }
  // A short atom is held in place: there is no box to count.
  SharedNoun small(a(9));
  EXPECT_EQ(small.use_count(), 1u);
  EXPECT_TRUE(SharedNoun(a(9)).same_box(small));
}

}  // namespace
}  // namespace zorvek::noun

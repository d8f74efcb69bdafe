// A backreference takes the box decoded first: it allocates nothing of its own, whether it names
// an atom or a cell. Counted through this program's allocator, so the claim is exact.
#include <gtest/gtest.h>

#include "noun/cue.hpp"
#include "noun/jam.hpp"
#include "tests/support/counting_allocator.hpp"

namespace zorvek::noun {
namespace {

// [first r r ... r 0] with `count` backreferences r to `first`, which starts at position 2.
Atom list_of_backreferences(const Noun& first, int count) {
  BitWriter w;
  w.write_bits(0b01, 2);
  if (const Atom* atom = first.as_atom()) {
    write_sized_atom(*atom, w);
  } else {
    // A cell [1 2] at position 2: its atoms start at 4 and 8.
    w.write_bits(0b01, 2);
    write_sized_atom(Atom::from_u64(1), w);
    write_sized_atom(Atom::from_u64(2), w);
  }
  for (int i = 1; i < count; ++i) {
    w.write_bits(0b01, 2);
    w.write_bits(0b11, 2);
    w.write_bits(0b100100, 6);  // mat(2)
  }
  w.write_bits(0b11, 2);
  w.write_bits(0b100100, 6);
  return w.take_atom();
}

TEST(CueSharing, ABackreferenceAllocatesNothing) {
  constexpr int kCount = 20'000;
  for (const Noun& first :
       {Noun(Atom::from_u64(0xdeadbeefcafe)), Noun::cell(Atom::from_u64(1), Atom::from_u64(2))}) {
    SCOPED_TRACE(first.is_atom() ? "atom" : "cell");
    const Atom input = list_of_backreferences(first, kCount);
    const std::size_t before = testing::allocations_so_far();
    auto decoded = cue(input);
    const std::size_t allocations = testing::allocations_so_far() - before;
    ASSERT_TRUE(decoded.has_value()) << to_string(decoded.error());
    // One box per cell of the list and the few nouns of `first`, plus the amortised growth of
    // the decoder's own tables; nothing per backreference.
    EXPECT_LE(allocations, static_cast<std::size_t>(kCount) + 200);
    const Noun* list = &*decoded;
    const SharedNoun& shared = list->as_cell()->head_ref();
    EXPECT_EQ(*shared, first);
    for (int i = 1; i < kCount; ++i) {
      list = &list->as_cell()->tail();
      ASSERT_TRUE(list->as_cell()->head_ref().same_box(shared)) << i;
    }
  }
}

}  // namespace
}  // namespace zorvek::noun

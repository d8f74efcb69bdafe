// A backreference takes the box decoded first: it allocates nothing of its own, whether it names
// an atom or a cell. Counted through this program's allocator, so the claim is exact.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "noun/cue.hpp"
#include "noun/jam.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}

// g++ 12 at -O2 takes the malloc/free pair below for a mismatch once it inlines the
// allocator's calls into these replacements; they are the matching pair by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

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
    const std::size_t before = g_allocations.load();
    auto decoded = cue(input);
    const std::size_t allocations = g_allocations.load() - before;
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

// Counting every allocation a test program makes, so a test can show that a path allocates
// nothing (or no more than it should).
//
// A program that links `zorvek_test_counting_allocator` has its global `operator new` replaced
// by one that counts and then takes the memory from malloc:
//
//   const std::size_t before = testing::allocations_so_far();
//   auto glyph = sigil::phoneme_glyph("zod");
//   EXPECT_EQ(testing::allocations_so_far() - before, 0u);
#pragma once

#include <cstddef>

namespace zorvek::testing {

// How many times `operator new` has been called in this program so far, on any thread.
[[nodiscard]] std::size_t allocations_so_far();

}  // namespace zorvek::testing

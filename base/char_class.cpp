#include "base/char_class.hpp"

#include <algorithm>
#include <span>

namespace zorvek::base {

namespace {

struct CharRange {
  char32_t first;
  char32_t last;
};

#include "base/char_class_table.inc"

bool in_ranges(std::span<const CharRange> ranges, char32_t c) {
  // The first range that does not end before `c`; `c` is in the class when that range starts
  // at or before it.
  auto it =
      std::lower_bound(ranges.begin(), ranges.end(), c,
                       [](const CharRange& range, char32_t value) { return range.last < value; });
  return it != ranges.end() && it->first <= c;
}

}  // namespace

bool is_numeric(char32_t c) {
  return in_ranges(kNumeric, c);
}

bool is_alphabetic(char32_t c) {
  return in_ranges(kAlphabetic, c);
}

}  // namespace zorvek::base

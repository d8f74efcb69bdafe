// Small builders for the codec's tests: nouns from numbers, and bit strings from literals.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "noun/atom.hpp"
#include "noun/bits.hpp"
#include "noun/noun.hpp"

namespace zorvek::noun {

// Lets tests compare an atom's bytes with a plain byte vector.
inline bool operator==(const AtomView& a, const std::vector<std::uint8_t>& b) {
  return std::ranges::equal(a, b);
}

}  // namespace zorvek::noun

namespace zorvek::noun::testing {

inline Noun a(std::uint64_t n) {
  return Atom::from_u64(n);
}

inline Noun c(Noun head, Noun tail) {
  return Noun::cell(std::move(head), std::move(tail));
}

// [x y z] as the right-nested chain [x [y z]].
inline Noun chain(std::initializer_list<std::uint64_t> items) {
  std::vector<std::uint64_t> v(items);
  Noun out = a(v.back());
  for (std::size_t i = v.size() - 1; i-- > 0;) out = c(a(v[i]), std::move(out));
  return out;
}

// A cell whose head and tail are the one box `shared`.
inline Noun twice(const SharedNoun& shared) {
  return Noun::cell(*shared, *shared);
}

// The atom of a stream written as '0'/'1' characters in stream order (spaces ignored).
inline Atom stream(std::string_view bits) {
  BitWriter w;
  for (char ch : bits) {
    if (ch == '0' || ch == '1') w.write_bit(ch == '1');
  }
  return w.take_atom();
}

inline std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace zorvek::noun::testing

// The in-run hash the codec uses for its caches: fast over long atoms, only meaningful within
// one run (it is never stored or sent), and not meant to resist chosen collisions.
#pragma once

#include <cstdint>

#include "noun/atom.hpp"

namespace zorvek::noun {

// Folds `b` into the running hash `a`; order matters, so [x y] and [y x] differ.
[[nodiscard]] inline std::uint64_t mix_words(std::uint64_t a, std::uint64_t b) {
  std::uint64_t x = a ^ (b * 0x9e3779b97f4a7c15ULL) ^ 0x2545f4914f6cdd1dULL;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  return x;
}

// The hash of an atom's word: the atom form, its byte count, its bytes and its bit_len. A boxed
// atom keeps its hash once asked, as a cell does.
[[nodiscard]] std::uint64_t atom_word_hash(detail::Word word);

}  // namespace zorvek::noun

#include "noun/internal/word_hash.hpp"

#include <cstring>

namespace zorvek::noun {

std::uint64_t atom_hash(const Atom& atom) {
  constexpr std::uint64_t kAtomTag = 0x61746f6d;
  const auto& bytes = atom.bytes();
  std::uint64_t h = mix_words(kAtomTag, bytes.size());
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = mix_words(h, word);
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, bytes.size() - i);
    h = mix_words(h, word);
  }
  return mix_words(h, atom.bit_len());
}

}  // namespace zorvek::noun

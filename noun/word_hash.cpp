#include "noun/internal/word_hash.hpp"

#include <bit>
#include <cstring>

namespace zorvek::noun {
namespace {

constexpr std::uint64_t kAtomTag = 0x61746f6d;

std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}

// The 128-bit product of a and b folded to 64 bits: one multiply mixes 16 bytes, as in the
// well-known multiply-fold stream hashes.
__extension__ using Wide = unsigned __int128;
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

constexpr std::uint64_t kLaneKeys[4] = {0xa0761d6478bd642fULL, 0xe7037ed1a0b428dbULL,
                                        0x8ebc6af09c88c6e3ULL, 0x589965cc75374cc3ULL};

std::uint64_t bytes_hash(const std::uint8_t* data, std::size_t size, std::uint64_t bit_len) {
  std::uint64_t h = mix_words(kAtomTag, size);
  std::size_t i = 0;
  // Long atoms go through four independent lanes, 64 bytes a round, so the multiplies overlap
  // instead of waiting on each other; the lanes are folded in at the end.
  if (size >= 64) {
    std::uint64_t lanes[4] = {h, h ^ kLaneKeys[1], h ^ kLaneKeys[2], h ^ kLaneKeys[3]};
    for (; i + 64 <= size; i += 64) {
      for (int k = 0; k < 4; ++k) {
        const std::uint8_t* at = data + i + 16 * k;
        lanes[k] = fold_multiply(load_word(at) ^ kLaneKeys[k], load_word(at + 8) ^ lanes[k]);
      }
    }
    for (const std::uint64_t lane : lanes) h = mix_words(h, lane);
  }
  for (; i + 8 <= size; i += 8) h = mix_words(h, load_word(data + i));
  if (i < size) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; i + k < size; ++k) word |= std::uint64_t{data[i + k]} << (8 * k);
    h = mix_words(h, word);
  }
  return mix_words(h, bit_len);
}

}  // namespace

std::uint64_t atom_word_hash(detail::Word word) {
  // An atom held in place is equal only to the same word (atom.hpp), so the word is its value.
  if (detail::is_direct(word)) return mix_words(kAtomTag, word);
  auto* box = const_cast<detail::AtomBox*>(detail::atom_box_of(word));
  if (box->hash == 0) box->hash = bytes_hash(box->data(), box->size(), box->bit_len);
  return box->hash;
}

}  // namespace zorvek::noun

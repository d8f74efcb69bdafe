/*
 * Builds atoms from bytes or integers and reads back their size and value. Byte input goes through
 * `exact_atom_word`, which picks between a value held in the word and a counted box. `from_bytes`
 * trims trailing zeros first, so equal integers built that way share one form; `from_exact_bytes`
 * passes its bytes on untouched.
 */
#include "noun/atom.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zorvek::noun {

// An atom held in place hands out the bytes of its own word, which are its little-endian
// bytes only on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
// `data()` starts right after the header, so this is also the offset of the bytes within the
// allocation.
static_assert(sizeof(detail::AtomBox) == 24);

namespace {

// The box keeps its size in the 32-bit `bits`, which sets this limit and makes the narrowing in
// `new_atom_box` lossless.
constexpr std::size_t kMaxAtomBytes = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void atom_too_large(std::size_t size) {
  std::fprintf(stderr, "[zorvek] atom of %zu bytes exceeds the 4294967295-byte limit\n", size);
  std::abort();
}

std::size_t without_trailing_zeros(std::span<const std::uint8_t> bytes) {
  std::size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0) --size;
  return size;
}

}  // namespace

namespace detail {

AtomBox* new_atom_box(std::size_t size) {
  if (size > kMaxAtomBytes) atom_too_large(size);
  void* memory = ::operator new(sizeof(AtomBox) + size);
  auto* box = ::new (memory) AtomBox;
  box->bits = static_cast<std::uint32_t>(size);
  return box;
}

// Call this only once the bytes are written, since the bit length depends on the last one.
void finish_atom_box(AtomBox* box) {
  box->bit_len = bit_len_of(std::span<const std::uint8_t>(box->data(), box->size()));
}

Word exact_atom_word(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return kZeroWord;
  // The word has no room for a length, so a short input ending in zero needs a box: in place, {5,
  // 0} would read back as {5}.
  if (size <= kDirectBytes && bytes[size - 1] != 0) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, size);
    return direct_word(value);
  }
  // The box is born with one reference, which the returned word carries; wrapping it in an `Atom`
  // must not retain it again.
  AtomBox* box = new_atom_box(size);
  std::memcpy(box->data(), bytes, size);
  finish_atom_box(box);
  return word_of(box);
}

}  // namespace detail

std::uint64_t bit_len_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  // For {0, 1} this is 8 x 1, plus 1 bit for the last byte: 9.
  const std::uint64_t full = 8 * static_cast<std::uint64_t>(bytes.size() - 1);
  return full + static_cast<std::uint64_t>(std::bit_width(bytes.back()));
}

Atom Atom::from_bytes(std::span<const std::uint8_t> bytes) {
  return Atom(detail::exact_atom_word(bytes.data(), without_trailing_zeros(bytes)));
}

Atom Atom::from_bytes(std::string_view bytes) {
  return from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Atom Atom::from_u64(std::uint64_t n) {
  if (std::bit_width(n) <= 8 * detail::kDirectBytes) return Atom(detail::direct_word(n));
  std::uint8_t bytes[8];
  std::memcpy(bytes, &n, 8);
  // Here `n` needs more than 56 bits, so its top byte is nonzero and all eight bytes are
  // canonical.
  return Atom(detail::exact_atom_word(bytes, 8));
}

Atom Atom::from_exact_bytes(std::span<const std::uint8_t> bytes) {
  return Atom(detail::exact_atom_word(bytes.data(), bytes.size()));
}

bool Atom::equal_boxes(const Atom& a, const Atom& b) {
  const detail::AtomBox* x = detail::atom_box_of(a.word_);
  const detail::AtomBox* y = detail::atom_box_of(b.word_);
  // Equal bit lengths don't imply equal sizes: eight bytes ending in 0x80 and nine ending in 0
  // both give 64. The size check also keeps `memcmp` inside both boxes.
  return x->bit_len == y->bit_len && x->size() == y->size() &&
         std::memcmp(x->data(), y->data(), x->size()) == 0;
}

std::uint64_t Atom::significant_bits() const {
  if (detail::is_direct(word_)) return bit_len();
  const auto all = bytes();
  if (all.empty() || all.back() != 0) return bit_len();
  // The exact atom {5, 0} has a `bit_len` of 8 but gives 3 here.
  return bit_len_of(all.first(without_trailing_zeros(all)));
}

std::optional<std::uint64_t> Atom::as_u64() const {
  if (detail::is_direct(word_)) return word_ >> 8;
  const auto all = bytes();
  if (all.size() > 8) return std::nullopt;
  std::uint64_t value = 0;
  std::memcpy(&value, all.data(), all.size());
  return value;
}

}  // namespace zorvek::noun

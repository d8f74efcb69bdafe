// Atoms: unsigned integers of any size, as Urbit nouns carry them.
//
// An atom is its little-endian bytes (byte 0 holds bits 0-7) and `bit_len`, its count of
// significant bits. Every constructor here drops trailing zero bytes, so the atom 0 has no bytes
// and `bit_len` is exactly the position of the highest set bit. Only `from_exact_bytes`, which
// `cue` uses when its input spends more bits on a value than the value needs, keeps trailing
// zero bytes; such an atom equals no canonical atom.
//
// An atom is one machine word. A canonical atom of at most 7 bytes (every term, every small
// number) is held in the word itself; any other atom lives in a counted box of its bytes that
// copies share, since an atom never changes. The counts are not atomic: see noun.hpp.
//
// An atom holds at most 2^32 - 1 bytes; building a larger one ends the program, since nothing
// the system receives comes near that size.
//
//   Atom a = Atom::from_bytes(std::string_view("abc"));   // bytes 61 62 63, bit_len 23
//   Atom n = Atom::from_u64(256);                          // bytes 00 01, bit_len 9
//   std::optional<std::uint64_t> v = n.as_u64();           // 256
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::noun {

// Hands out bytes without zeroing them first. The codec grows a buffer and then writes every
// byte of it; zeroing a megabyte that is overwritten at once would cost as much as the copy.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  using value_type = T;
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT: rebinding
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UninitializedAllocator&, const UninitializedAllocator&) {
    return true;
  }
};

// A growable byte buffer. `resize` leaves new bytes undefined: write them before reading.
using AtomBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

// A view of an atom's bytes, valid while the atom (or a copy of it) lives.
struct AtomView : std::span<const std::uint8_t> {
  using std::span<const std::uint8_t>::span;
};

class Noun;
class Cell;

namespace detail {

// The word of a noun, by its low bits:
//   ...1   an atom held in place: the value is in bytes 1 to 7 (bits 8-63), so the word's own
//          memory from byte 1 on is the atom's little-endian bytes;
//   ..10   a pointer to an `AtomBox`, plus 2;
//   ..00   a pointer to a cell's box (noun.hpp); never 0 in a finished noun.
using Word = std::uint64_t;
inline constexpr Word kZeroWord = 1;  // the atom 0
inline constexpr unsigned kDirectBytes = 7;

// The head of every box: how many references it has. A count that reaches the top stays there
// and the box is never freed: a hostile reply may name one box more times than 32 bits count.
struct Counted {
  std::uint32_t refs = 1;
  std::uint32_t bits = 0;  // the box's own use
  static constexpr std::uint32_t kPinned = std::numeric_limits<std::uint32_t>::max();
};

// A boxed atom: the header, then `size` bytes.
struct AtomBox : Counted {
  std::uint64_t bit_len = 0;
  std::uint64_t hash = 0;  // 0 until asked for (see word_hash.hpp)
  [[nodiscard]] std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
  [[nodiscard]] const std::uint8_t* data() const {
    return reinterpret_cast<const std::uint8_t*>(this + 1);
  }
  [[nodiscard]] std::uint32_t size() const { return bits; }
};

[[nodiscard]] inline bool is_direct(Word w) {
  return (w & 1) != 0;
}
[[nodiscard]] inline bool is_atom_box(Word w) {
  return (w & 3) == 2;
}
[[nodiscard]] inline bool is_cell_word(Word w) {
  return (w & 3) == 0;
}
[[nodiscard]] inline Counted* counted_of(Word w) {
  return reinterpret_cast<Counted*>(static_cast<std::uintptr_t>(w & ~Word{3}));
}
[[nodiscard]] inline const AtomBox* atom_box_of(Word w) {
  return static_cast<const AtomBox*>(counted_of(w));
}
[[nodiscard]] inline Word word_of(const AtomBox* box) {
  return static_cast<Word>(reinterpret_cast<std::uintptr_t>(static_cast<const Counted*>(box))) | 2;
}
[[nodiscard]] inline Word direct_word(std::uint64_t value) {
  return (value << 8) | 1;
}

inline void retain(Word w) {
  if (is_direct(w)) return;
  Counted* c = counted_of(w);
  if (c->refs != Counted::kPinned) ++c->refs;
}
// Frees the box of a word whose last reference this was (a cell's children in turn).
void release_slow(Word w) noexcept;
inline void release(Word w) noexcept {
  if (is_direct(w)) return;
  Counted* c = counted_of(w);
  if (c->refs == Counted::kPinned) return;
  if (--c->refs == 0) release_slow(w);
}

// A new atom box of `size` bytes, left unwritten; `finish_atom_box` sets its bit_len.
[[nodiscard]] AtomBox* new_atom_box(std::size_t size);
void finish_atom_box(AtomBox* box);
// The word of the atom of these exact bytes, held in place when it can be.
[[nodiscard]] Word exact_atom_word(const std::uint8_t* bytes, std::size_t size);

}  // namespace detail

class Atom {
 public:
  // The atom 0.
  Atom() = default;
  Atom(const Atom& other) noexcept : word_(other.word_) { detail::retain(word_); }
  Atom(Atom&& other) noexcept : word_(std::exchange(other.word_, detail::kZeroWord)) {}
  Atom& operator=(const Atom& other) noexcept {
    detail::retain(other.word_);
    detail::release(std::exchange(word_, other.word_));
    return *this;
  }
  Atom& operator=(Atom&& other) noexcept {
    if (this != &other) {
      detail::release(std::exchange(word_, std::exchange(other.word_, detail::kZeroWord)));
    }
    return *this;
  }
  ~Atom() { detail::release(word_); }

  // The atom of little-endian `bytes`, trailing zero bytes dropped; leading zero bytes stay, as
  // they are the low-order bytes.
  [[nodiscard]] static Atom from_bytes(std::span<const std::uint8_t> bytes);
  // The atom of a text's UTF-8 bytes (a cord), or of a term's letters without the '%'.
  [[nodiscard]] static Atom from_bytes(std::string_view bytes);
  // The atom of `n`: no bytes for 0, else its 1 to 8 significant bytes.
  [[nodiscard]] static Atom from_u64(std::uint64_t n);
  // The atom of exactly `bytes`, trailing zero bytes kept. The decoder alone needs this.
  [[nodiscard]] static Atom from_exact_bytes(std::span<const std::uint8_t> bytes);
  [[nodiscard]] static Atom from_exact_bytes(const AtomBytes& bytes) {
    return from_exact_bytes(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
  }

  // The value when the atom has at most 8 bytes (missing high bytes count as zero), else none,
  // whatever the value of the extra bytes.
  [[nodiscard]] std::optional<std::uint64_t> as_u64() const;

  // The atom's bytes; they live as long as this atom (or a copy of it) does.
  [[nodiscard]] AtomView bytes() const {
    if (detail::is_direct(word_)) {
      const auto value = word_ >> 8;
      const auto size = static_cast<std::size_t>((std::bit_width(value) + 7) / 8);
      return {reinterpret_cast<const std::uint8_t*>(&word_) + 1, size};
    }
    const detail::AtomBox* box = detail::atom_box_of(word_);
    return {box->data(), box->size()};
  }
  [[nodiscard]] std::uint64_t bit_len() const {
    if (detail::is_direct(word_)) return static_cast<std::uint64_t>(std::bit_width(word_ >> 8));
    return detail::atom_box_of(word_)->bit_len;
  }
  // The count of significant bits of the integer: `bit_len`, less any trailing zero bytes that
  // `from_exact_bytes` kept.
  [[nodiscard]] std::uint64_t significant_bits() const;
  [[nodiscard]] bool is_zero() const { return bit_len() == 0; }

  friend bool operator==(const Atom& a, const Atom& b) {
    if (a.word_ == b.word_) return true;
    // An atom held in place is canonical and short; an equal one is always held in place too.
    if (detail::is_direct(a.word_) || detail::is_direct(b.word_)) return false;
    return equal_boxes(a, b);
  }

 private:
  friend class Noun;
  friend class Cell;
  friend struct NounAccess;
  explicit Atom(detail::Word word) : word_(word) {}
  static bool equal_boxes(const Atom& a, const Atom& b);

  detail::Word word_ = detail::kZeroWord;
};

// The bit count of little-endian bytes: 8 x (count - 1) plus the significant bits of the last
// byte (just 8 x (count - 1) when that byte is 0); 0 for no bytes.
[[nodiscard]] std::uint64_t bit_len_of(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::noun

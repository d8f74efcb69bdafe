// Atoms: unsigned integers of any size, as Urbit nouns carry them.
//
// An atom is its little-endian bytes (byte 0 holds bits 0-7) and `bit_len`, its count of
// significant bits. Every constructor here drops trailing zero bytes, so the atom 0 has no bytes
// and `bit_len` is exactly the position of the highest set bit. Only `from_exact_bytes`, which
// `cue` uses when its input spends more bits on a value than the value needs, keeps trailing
// zero bytes; such an atom equals no canonical atom.
//
// An atom holds at most 2^32 - 1 bytes; building a larger one ends the program, since nothing
// the system receives comes near that size.
//
//   Atom a = Atom::from_bytes(std::string_view("abc"));   // bytes 61 62 63, bit_len 23
//   Atom n = Atom::from_u64(256);                          // bytes 00 01, bit_len 9
//   std::optional<std::uint64_t> v = n.as_u64();           // 256
#pragma once

#include <cstddef>
#include <cstdint>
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

// An atom's bytes. `resize` leaves new bytes undefined: write them before reading.
using AtomBytes = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;

class Atom {
 public:
  // The atom 0.
  Atom() = default;

  // The atom of little-endian `bytes`, trailing zero bytes dropped; leading zero bytes stay, as
  // they are the low-order bytes.
  [[nodiscard]] static Atom from_bytes(std::span<const std::uint8_t> bytes);
  // The atom of a text's UTF-8 bytes (a cord), or of a term's letters without the '%'.
  [[nodiscard]] static Atom from_bytes(std::string_view bytes);
  // The atom of `n`: no bytes for 0, else its 1 to 8 significant bytes.
  [[nodiscard]] static Atom from_u64(std::uint64_t n);
  // The atom of exactly `bytes`, trailing zero bytes kept. The decoder alone needs this.
  [[nodiscard]] static Atom from_exact_bytes(AtomBytes bytes);

  // The value when the atom has at most 8 bytes (missing high bytes count as zero), else none,
  // whatever the value of the extra bytes.
  [[nodiscard]] std::optional<std::uint64_t> as_u64() const;

  [[nodiscard]] const AtomBytes& bytes() const { return bytes_; }
  [[nodiscard]] std::uint64_t bit_len() const { return bit_len_; }
  // The count of significant bits of the integer: `bit_len`, less any trailing zero bytes that
  // `from_exact_bytes` kept.
  [[nodiscard]] std::uint64_t significant_bits() const;
  [[nodiscard]] bool is_zero() const { return bit_len_ == 0; }

  friend bool operator==(const Atom& a, const Atom& b) {
    return a.bit_len_ == b.bit_len_ && a.bytes_ == b.bytes_;
  }

 private:
  explicit Atom(AtomBytes bytes);

  AtomBytes bytes_;
  std::uint64_t bit_len_ = 0;
};

// The bit count of little-endian bytes: 8 x (count - 1) plus the significant bits of the last
// byte (just 8 x (count - 1) when that byte is 0); 0 for no bytes.
[[nodiscard]] std::uint64_t bit_len_of(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::noun

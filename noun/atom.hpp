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
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorvek::noun {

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
  [[nodiscard]] static Atom from_exact_bytes(std::vector<std::uint8_t> bytes);

  // The value when the atom has at most 8 bytes (missing high bytes count as zero), else none,
  // whatever the value of the extra bytes.
  [[nodiscard]] std::optional<std::uint64_t> as_u64() const;

  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] std::uint64_t bit_len() const { return bit_len_; }
  [[nodiscard]] bool is_zero() const { return bit_len_ == 0; }

  friend bool operator==(const Atom& a, const Atom& b) {
    return a.bit_len_ == b.bit_len_ && a.bytes_ == b.bytes_;
  }

 private:
  explicit Atom(std::vector<std::uint8_t> bytes);

  std::vector<std::uint8_t> bytes_;
  std::uint64_t bit_len_ = 0;
};

// The bit count of little-endian bytes: 8 x (count - 1) plus the significant bits of the last
// byte (just 8 x (count - 1) when that byte is 0); 0 for no bytes.
[[nodiscard]] std::uint64_t bit_len_of(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::noun

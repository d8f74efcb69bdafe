// Bit streams of the jam format: bit i of a stream is bit (i mod 8) of byte (i div 8).
//
// Both sides move runs of bits 64 at a time at any bit offset, so a megabyte atom costs one pass
// over its bytes at about the speed of a copy, not eight million single-bit steps.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "noun/atom.hpp"

namespace zorvek::noun {

// The write side. Invariant: it holds ceil(count / 8) bytes and the bits above `count` are 0.
// The bytes are written straight into the box of the atom that `take_atom` hands out.
class BitWriter {
 public:
  BitWriter() = default;
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;
  ~BitWriter();

  void write_bit(bool bit) { write_bits(bit ? 1 : 0, 1); }
  // The low `n` bits of `value` (n <= 64), least significant first.
  void write_bits(std::uint64_t value, unsigned n) {
    if (n == 0) return;
    if (n < 64) value &= (std::uint64_t{1} << n) - 1;
    std::uint8_t* p = room(9);
    const unsigned offset = count_ & 7;
    // The byte at `p` holds `offset` bits already; the bytes after it are free.
    const std::uint64_t low = offset == 0 ? 0 : p[0];
    store(p, low | (value << offset));
    if (offset + n > 64) p[8] = static_cast<std::uint8_t>(value >> (64 - offset));
    count_ += n;
  }
  // The significant bits of the atom (`Atom::significant_bits`), least significant first.
  void write_atom_bits(const Atom& atom);

  [[nodiscard]] std::uint64_t count() const { return count_; }
  // The bytes written so far.
  [[nodiscard]] std::span<const std::uint8_t> bytes() const {
    return {data_, static_cast<std::size_t>((count_ + 7) / 8)};
  }
  // The stream as an atom (trailing zero bytes dropped); the writer is left empty.
  [[nodiscard]] Atom take_atom();

 private:
  // The byte that holds bit `count`, with at least `bytes` bytes from it on that may be written.
  std::uint8_t* room(std::size_t bytes) {
    const auto at = static_cast<std::size_t>(count_ >> 3);
    if (capacity_ - at < bytes) grow(at + bytes);
    return data_ + at;
  }
  void grow(std::size_t needed);
  static void store(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, 8); }

  detail::AtomBox* box_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::uint64_t count_ = 0;
};

// The read side over an atom, which must outlive the reader. The stream ends at the atom's
// `bit_len`: zero bits above the highest set bit are never part of it.
class BitReader {
 public:
  explicit BitReader(const Atom& atom)
      : data_(atom.bytes().data()), size_(atom.bytes().size()), end_(atom.bit_len()) {}

  [[nodiscard]] std::uint64_t position() const { return position_; }
  [[nodiscard]] std::uint64_t remaining() const { return end_ - position_; }
  [[nodiscard]] bool exhausted() const { return position_ == end_; }

  // The next bit. The caller checks `exhausted()` first.
  [[nodiscard]] bool read_bit() {
    const std::uint8_t byte = data_[static_cast<std::size_t>(position_ >> 3)];
    const bool bit = ((byte >> (position_ & 7)) & 1) != 0;
    ++position_;
    return bit;
  }
  // The next `n` bits (n <= 64) as a number, the first read the least significant. The caller
  // checks `remaining()` first.
  [[nodiscard]] std::uint64_t read_bits(unsigned n) {
    const std::uint64_t value = peek_bits(n);
    position_ += n;
    return value;
  }
  // The next `n` bits (n <= 64) without moving on; bits past the end read as 0.
  [[nodiscard]] std::uint64_t peek_bits(unsigned n) const {
    const auto at = static_cast<std::size_t>(position_ >> 3);
    if (n == 0 || size_ - at < 9) return peek_bits_near_end(n);
    const unsigned offset = position_ & 7;
    std::uint64_t value;
    std::memcpy(&value, data_ + at, 8);
    value >>= offset;
    if (offset + n > 64) value |= std::uint64_t{data_[at + 8]} << (64 - offset);
    return n == 64 ? value : value & ((std::uint64_t{1} << n) - 1);
  }
  // Moves on by `n` bits. The caller checks `remaining()` first.
  void skip(std::uint64_t n) { position_ += n; }
  // The next `n` bits as ceil(n / 8) little-endian bytes. The caller checks `remaining()` first.
  [[nodiscard]] AtomBytes read_bytes(std::uint64_t n);
  // The same into `out`, which has room for ceil(n / 8) bytes.
  void read_bytes_into(std::uint64_t n, std::uint8_t* out);

 private:
  [[nodiscard]] std::uint64_t peek_bits_near_end(unsigned n) const;

  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t end_;
  std::uint64_t position_ = 0;
};

}  // namespace zorvek::noun

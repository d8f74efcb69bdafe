// Bit streams of the jam format: bit i of a stream is bit (i mod 8) of byte (i div 8).
//
// Both sides move runs of bits 64 at a time at any bit offset, so a megabyte atom costs one pass
// over its bytes at about the speed of a copy, not eight million single-bit steps.
#pragma once

#include <cstdint>

#include "noun/atom.hpp"

namespace zorvek::noun {

// The write side. Invariant: it holds ceil(count / 8) bytes and the bits above `count` are 0.
class BitWriter {
 public:
  void write_bit(bool bit);
  // The low `n` bits of `value` (n <= 64), least significant first.
  void write_bits(std::uint64_t value, unsigned n);
  // The significant bits of the atom (`Atom::significant_bits`), least significant first.
  void write_atom_bits(const Atom& atom);

  [[nodiscard]] std::uint64_t count() const { return count_; }
  [[nodiscard]] const AtomBytes& bytes() const { return bytes_; }
  // The stream as an atom (trailing zero bytes dropped); the writer is left empty.
  [[nodiscard]] Atom take_atom();

 private:
  // The byte that holds bit `count`, with at least `room` bytes from it on that may be written
  // freely; `finish` then sets the byte count back to the invariant.
  std::uint8_t* open_bytes(std::size_t room);
  void finish(std::uint64_t bits_written);

  AtomBytes bytes_;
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
  [[nodiscard]] bool read_bit();
  // The next `n` bits (n <= 64) as a number, the first read the least significant. The caller
  // checks `remaining()` first.
  [[nodiscard]] std::uint64_t read_bits(unsigned n);
  // The next `n` bits as ceil(n / 8) little-endian bytes. The caller checks `remaining()` first.
  [[nodiscard]] AtomBytes read_bytes(std::uint64_t n);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t end_;
  std::uint64_t position_ = 0;
};

}  // namespace zorvek::noun

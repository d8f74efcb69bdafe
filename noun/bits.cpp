#include "noun/bits.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zorvek::noun {
namespace {

// Eight stream bytes as one number, byte 0 lowest, whatever the machine's byte order.
std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  return w;
}

void store_word(std::uint8_t* p, std::uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
  std::memcpy(p, &w, 8);
}

// The first `n` (< 8) bytes at `p` as a number, the rest 0.
std::uint64_t load_partial(const std::uint8_t* p, std::size_t n) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t{p[i]} << (8 * i);
  return w;
}

std::uint64_t low_bits(std::uint64_t value, unsigned n) {
  return n >= 64 ? value : value & ((std::uint64_t{1} << n) - 1);
}

}  // namespace

std::uint8_t* BitWriter::open_bytes(std::size_t room) {
  const auto at = static_cast<std::size_t>(count_ >> 3);
  bytes_.resize(at + room);
  std::uint8_t* p = bytes_.data() + at;
  // A new byte starts empty; a partly written one keeps its low bits (the rest are 0).
  if ((count_ & 7) == 0) p[0] = 0;
  return p;
}

void BitWriter::finish(std::uint64_t bits_written) {
  count_ += bits_written;
  bytes_.resize(static_cast<std::size_t>((count_ + 7) / 8));
}

void BitWriter::write_bit(bool bit) {
  const unsigned offset = count_ & 7;
  if (offset == 0) {
    bytes_.push_back(static_cast<std::uint8_t>(bit));
  } else if (bit) {
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << offset));
  }
  ++count_;
}

void BitWriter::write_bits(std::uint64_t value, unsigned n) {
  if (n == 0) return;
  value = low_bits(value, n);
  const unsigned offset = count_ & 7;
  std::uint8_t* p = open_bytes(9);
  store_word(p, std::uint64_t{p[0]} | (value << offset));
  if (offset + n > 64) p[8] = static_cast<std::uint8_t>(value >> (64 - offset));
  finish(n);
}

void BitWriter::write_atom_bits(const Atom& atom) {
  const std::uint64_t n = atom.significant_bits();
  if (n == 0) return;
  // Bits of the last source byte above n are 0, since n counts up to the highest set bit.
  const auto size = static_cast<std::size_t>((n + 7) / 8);
  const std::uint8_t* source = atom.bytes().data();
  const unsigned offset = count_ & 7;
  std::uint8_t* out = open_bytes(size + 8);
  if (offset == 0) {
    std::memcpy(out, source, size);
  } else if (size < 8) {
    store_word(out, std::uint64_t{out[0]} | (load_partial(source, size) << offset));
  } else {
    // Output word i is source word i moved up by `offset`, plus the top bits of the byte just
    // before it; no step depends on the one before, so the loop runs at the speed of memory.
    const unsigned back = 8 - offset;
    store_word(out, std::uint64_t{out[0]} | (load_word(source) << offset));
    std::size_t i = 8;
    for (; i + 8 <= size; i += 8) {
      store_word(out + i, (load_word(source + i) << offset) | (source[i - 1] >> back));
    }
    // The last 0 to 7 bytes, and the top bits of the byte before them: at most 63 bits.
    store_word(out + i, (load_partial(source + i, size - i) << offset) | (source[i - 1] >> back));
  }
  finish(n);
}

Atom BitWriter::take_atom() {
  std::size_t size = bytes_.size();
  while (size > 0 && bytes_[size - 1] == 0) --size;
  bytes_.resize(size);
  count_ = 0;
  return Atom::from_exact_bytes(std::exchange(bytes_, {}));
}

bool BitReader::read_bit() {
  const std::uint8_t byte = data_[static_cast<std::size_t>(position_ >> 3)];
  const bool bit = ((byte >> (position_ & 7)) & 1) != 0;
  ++position_;
  return bit;
}

std::uint64_t BitReader::read_bits(unsigned n) {
  if (n == 0) return 0;
  const auto at = static_cast<std::size_t>(position_ >> 3);
  const unsigned offset = position_ & 7;
  // n + offset <= 71 bits: nine bytes at most, fewer near the end of the input.
  const std::size_t span = (offset + n + 7) / 8;
  std::uint64_t value;
  if (at + 8 <= size_) {
    value = load_word(data_ + at) >> offset;
    if (span > 8) value |= std::uint64_t{data_[at + 8]} << (64 - offset);
  } else {
    value = load_partial(data_ + at, size_ - at) >> offset;
  }
  position_ += n;
  return low_bits(value, n);
}

AtomBytes BitReader::read_bytes(std::uint64_t n) {
  const auto count = static_cast<std::size_t>((n + 7) / 8);
  AtomBytes out;
  out.resize(count);
  if (count == 0) return out;
  const std::uint8_t* in = data_ + (position_ >> 3);
  // The stream ends inside the input's bytes, so at most the last source byte may be missing.
  const std::size_t available = size_ - static_cast<std::size_t>(position_ >> 3);
  const unsigned offset = position_ & 7;
  std::uint8_t* __restrict to = out.data();
  if (offset == 0) {
    std::memcpy(to, in, count);
  } else {
    // Output word i is input word i moved down by `offset`, joined with the input word one byte
    // on moved up by the rest: two plain loads and no step that waits on the one before.
    const unsigned back = 8 - offset;
    const std::size_t whole = std::min(count, available - 1);
    std::size_t i = 0;
    for (; i + 8 <= whole; i += 8) {
      store_word(to + i, (load_word(in + i) >> offset) | (load_word(in + i + 1) << back));
    }
    for (; i < count; ++i) {
      const unsigned next = i + 1 < available ? in[i + 1] : 0;
      to[i] = static_cast<std::uint8_t>((in[i] >> offset) | (next << (8 - offset)));
    }
  }
  if (const unsigned tail = n & 7; tail != 0) {
    to[count - 1] = static_cast<std::uint8_t>(to[count - 1] & ((1u << tail) - 1));
  }
  position_ += n;
  return out;
}

}  // namespace zorvek::noun

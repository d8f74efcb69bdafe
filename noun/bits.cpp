#include "noun/bits.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "noun/internal/noun_access.hpp"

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

BitWriter::~BitWriter() {
  if (box_ != nullptr) ::operator delete(static_cast<void*>(box_));
}

void BitWriter::grow(std::size_t needed) {
  const std::size_t capacity = std::max({needed, capacity_ * 2, std::size_t{64}});
  detail::AtomBox* bigger = detail::new_atom_box(capacity);
  if (box_ != nullptr) {
    std::memcpy(bigger->data(), data_, static_cast<std::size_t>((count_ + 7) / 8));
    ::operator delete(static_cast<void*>(box_));
  }
  box_ = bigger;
  data_ = bigger->data();
  capacity_ = capacity;
}

void BitWriter::write_atom_bits(const Atom& atom) {
  const std::uint64_t n = atom.significant_bits();
  if (n == 0) return;
  // Bits of the last source byte above n are 0, since n counts up to the highest set bit.
  const auto size = static_cast<std::size_t>((n + 7) / 8);
  const std::uint8_t* source = atom.bytes().data();
  const unsigned offset = count_ & 7;
  std::uint8_t* out = room(size + 8);
  const std::uint64_t low = offset == 0 ? 0 : out[0];
  if (offset == 0) {
    std::memcpy(out, source, size);
  } else if (size < 8) {
    store_word(out, low | (load_partial(source, size) << offset));
  } else {
    // Output word i is source word i moved up by `offset`, plus the top bits of the byte just
    // before it; no step depends on the one before, so the loop runs at the speed of memory.
    const unsigned back = 8 - offset;
    store_word(out, low | (load_word(source) << offset));
    std::size_t i = 8;
    for (; i + 8 <= size; i += 8) {
      store_word(out + i, (load_word(source + i) << offset) | (source[i - 1] >> back));
    }
    // The last 0 to 7 bytes, and the top bits of the byte before them: at most 63 bits.
    store_word(out + i, (load_partial(source + i, size - i) << offset) | (source[i - 1] >> back));
  }
  count_ += n;
}

Atom BitWriter::take_atom() {
  std::size_t size = static_cast<std::size_t>((count_ + 7) / 8);
  while (size > 0 && data_[size - 1] == 0) --size;
  count_ = 0;
  if (size <= detail::kDirectBytes) {
    return NounAccess::adopt_atom(detail::exact_atom_word(data_, size));
  }
  detail::AtomBox* box = std::exchange(box_, nullptr);
  data_ = nullptr;
  capacity_ = 0;
  box->bits = static_cast<std::uint32_t>(size);
  detail::finish_atom_box(box);
  return NounAccess::adopt_atom(detail::word_of(box));
}

std::uint64_t BitReader::peek_bits_near_end(unsigned n) const {
  if (n == 0) return 0;
  const auto at = static_cast<std::size_t>(position_ >> 3);
  const unsigned offset = position_ & 7;
  const std::uint64_t value =
      at < size_ ? load_partial(data_ + at, std::min<std::size_t>(size_ - at, 8)) >> offset : 0;
  return low_bits(value, n);
}

AtomBytes BitReader::read_bytes(std::uint64_t n) {
  AtomBytes out;
  out.resize(static_cast<std::size_t>((n + 7) / 8));
  read_bytes_into(n, out.data());
  return out;
}

void BitReader::read_bytes_into(std::uint64_t n, std::uint8_t* __restrict to) {
  const auto count = static_cast<std::size_t>((n + 7) / 8);
  if (count == 0) return;
  const std::uint8_t* in = data_ + (position_ >> 3);
  // The stream ends inside the input's bytes, so at most the last source byte may be missing.
  const std::size_t available = size_ - static_cast<std::size_t>(position_ >> 3);
  const unsigned offset = position_ & 7;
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
}

}  // namespace zorvek::noun

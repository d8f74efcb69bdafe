#include "noun/bits.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zorvek::noun {

void BitWriter::write_bit(bool bit) {
  const unsigned offset = count_ & 7;
  if (offset == 0) bytes_.push_back(0);
  if (bit) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << offset));
  ++count_;
}

void BitWriter::write_bits(std::uint64_t value, unsigned n) {
  while (n > 0) {
    const unsigned offset = count_ & 7;
    if (offset == 0) bytes_.push_back(0);
    const unsigned take = std::min(8 - offset, n);
    const auto chunk = static_cast<unsigned>(value & ((1u << take) - 1));
    bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (chunk << offset));
    value >>= take;
    n -= take;
    count_ += take;
  }
}

void BitWriter::write_atom_bits(const Atom& atom) {
  const std::uint64_t n = atom.bit_len();
  if (n == 0) return;
  const std::size_t source_bytes = static_cast<std::size_t>((n + 7) / 8);
  const std::uint8_t* source = atom.bytes().data();
  const unsigned offset = count_ & 7;
  const std::size_t start = bytes_.size();
  if (offset == 0) {
    bytes_.resize(start + source_bytes);
    std::memcpy(bytes_.data() + start, source, source_bytes);
  } else {
    // The last byte is partly filled: each source byte straddles it and the next one.
    bytes_.resize(start + source_bytes);
    std::uint8_t* out = bytes_.data() + start - 1;
    const unsigned back = 8 - offset;
    for (std::size_t i = 0; i < source_bytes; ++i) {
      out[i] = static_cast<std::uint8_t>(out[i] | (source[i] << offset));
      out[i + 1] = static_cast<std::uint8_t>(source[i] >> back);
    }
  }
  count_ += n;
  // Bits of an atom above its bit_len are 0, so only the byte count needs trimming here.
  bytes_.resize(static_cast<std::size_t>((count_ + 7) / 8));
}

Atom BitWriter::take_atom() {
  while (!bytes_.empty() && bytes_.back() == 0) bytes_.pop_back();
  count_ = 0;
  return Atom::from_exact_bytes(std::exchange(bytes_, {}));
}

bool BitReader::read_bit() {
  const std::uint8_t byte = (*bytes_)[static_cast<std::size_t>(position_ >> 3)];
  const bool bit = ((byte >> (position_ & 7)) & 1) != 0;
  ++position_;
  return bit;
}

std::uint64_t BitReader::read_bits(unsigned n) {
  std::uint64_t value = 0;
  unsigned done = 0;
  while (done < n) {
    const unsigned offset = position_ & 7;
    const unsigned take = std::min(8 - offset, n - done);
    const std::uint64_t byte = (*bytes_)[static_cast<std::size_t>(position_ >> 3)];
    value |= ((byte >> offset) & ((1u << take) - 1)) << done;
    done += take;
    position_ += take;
  }
  return value;
}

std::vector<std::uint8_t> BitReader::read_bytes(std::uint64_t n) {
  const std::size_t count = static_cast<std::size_t>((n + 7) / 8);
  std::vector<std::uint8_t> out(count);
  if (count == 0) return out;
  const std::uint8_t* in = bytes_->data() + (position_ >> 3);
  const std::size_t available = bytes_->size() - static_cast<std::size_t>(position_ >> 3);
  const unsigned offset = position_ & 7;
  if (offset == 0) {
    std::memcpy(out.data(), in, count);
  } else {
    const unsigned back = 8 - offset;
    // The stream ends inside the byte string, so only the last source byte may be missing.
    const std::size_t whole = std::min(count, available - 1);
    for (std::size_t i = 0; i < whole; ++i) {
      out[i] = static_cast<std::uint8_t>((in[i] >> offset) | (in[i + 1] << back));
    }
    for (std::size_t i = whole; i < count; ++i) out[i] = static_cast<std::uint8_t>(in[i] >> offset);
  }
  if (const unsigned tail = n & 7; tail != 0) {
    out.back() = static_cast<std::uint8_t>(out.back() & ((1u << tail) - 1));
  }
  position_ += n;
  return out;
}

}  // namespace zorvek::noun

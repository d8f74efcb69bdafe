#include "noun/atom.hpp"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zorvek::noun {
namespace {

constexpr std::size_t kMaxAtomBytes = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void atom_too_large(std::size_t size) {
  std::fprintf(stderr, "[zorvek] atom of %zu bytes exceeds the 4294967295-byte limit\n", size);
  std::abort();
}

}  // namespace

std::uint64_t bit_len_of(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  const std::uint64_t full = 8 * static_cast<std::uint64_t>(bytes.size() - 1);
  return full + static_cast<std::uint64_t>(std::bit_width(bytes.back()));
}

Atom::Atom(AtomBytes bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() > kMaxAtomBytes) atom_too_large(bytes_.size());
  bit_len_ = bit_len_of(bytes_);
}

Atom Atom::from_bytes(std::span<const std::uint8_t> bytes) {
  std::size_t size = bytes.size();
  while (size > 0 && bytes[size - 1] == 0) --size;
  return Atom(AtomBytes(bytes.begin(), bytes.begin() + static_cast<long>(size)));
}

Atom Atom::from_bytes(std::string_view bytes) {
  return from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Atom Atom::from_u64(std::uint64_t n) {
  AtomBytes bytes;
  for (; n != 0; n >>= 8) bytes.push_back(static_cast<std::uint8_t>(n & 0xff));
  return Atom(std::move(bytes));
}

Atom Atom::from_exact_bytes(AtomBytes bytes) {
  return Atom(std::move(bytes));
}

std::uint64_t Atom::significant_bits() const {
  if (bytes_.empty() || bytes_.back() != 0) return bit_len_;
  std::size_t size = bytes_.size();
  while (size > 0 && bytes_[size - 1] == 0) --size;
  return bit_len_of(std::span(bytes_.data(), size));
}

std::optional<std::uint64_t> Atom::as_u64() const {
  if (bytes_.size() > 8) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = bytes_.size(); i-- > 0;) value = (value << 8) | bytes_[i];
  return value;
}

}  // namespace zorvek::noun

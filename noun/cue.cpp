#include "noun/cue.hpp"

#include <optional>
#include <vector>

#include "noun/internal/flat_index.hpp"

namespace zorvek::noun {

std::expected<Atom, CueError> read_sized_atom(BitReader& reader) {
  // A run of 65 zero bits announces a length of 2^64 bits or more, which no input can hold.
  constexpr unsigned kMaxZeros = 64;
  unsigned zeros = 0;
  for (;;) {
    if (reader.exhausted()) return std::unexpected(CueError::InvalidLen);
    if (reader.read_bit()) break;
    if (++zeros > kMaxZeros) return std::unexpected(CueError::InvalidLen);
  }
  if (zeros == 0) return Atom();
  if (reader.remaining() < zeros - 1) return std::unexpected(CueError::InvalidLen);
  const std::uint64_t length = (std::uint64_t{1} << (zeros - 1)) | reader.read_bits(zeros - 1);
  // Refused before anything is allocated: a hostile prefix must not reserve memory that the
  // rest of the input could never fill.
  if (reader.remaining() < length) return std::unexpected(CueError::AtomBuilding);
  return Atom::from_exact_bytes(reader.read_bytes(length));
}

std::expected<Noun, CueError> cue(const Atom& atom) {
  BitReader reader(atom);
  // Every complete noun, and its index there by the position of its first tag bit:
  // backreferences resolve through these two.
  std::vector<SharedNoun> decoded;
  internal::FlatIndex by_position;
  const auto enter = [&](std::uint64_t start, const SharedNoun& noun) {
    by_position.try_emplace(start, decoded.size());
    decoded.push_back(noun);
  };
  struct OpenCell {
    std::uint64_t start;
    std::optional<SharedNoun> head;
  };
  std::vector<OpenCell> open;
  for (;;) {
    const std::uint64_t start = reader.position();
    if (reader.exhausted()) return std::unexpected(CueError::InvalidTag);
    std::optional<SharedNoun> value;
    if (!reader.read_bit()) {
      auto leaf = read_sized_atom(reader);
      if (!leaf) return std::unexpected(leaf.error());
      value.emplace(Noun(std::move(*leaf)));
      enter(start, *value);
    } else {
      if (reader.exhausted()) return std::unexpected(CueError::InvalidTag);
      if (!reader.read_bit()) {
        open.push_back({start, std::nullopt});
        continue;
      }
      auto position = read_sized_atom(reader);
      if (!position) return std::unexpected(position.error());
      const std::optional<std::uint64_t> p = position->as_u64();
      if (!p) return std::unexpected(CueError::InvalidBackref);
      const std::uint64_t* index = by_position.find(*p);
      if (index == nullptr) return std::unexpected(CueError::CacheMiss);
      value.emplace(decoded[static_cast<std::size_t>(*index)]);
    }
    // Hand the finished noun to the cells waiting for it, closing each that is now complete.
    for (;;) {
      if (open.empty()) {
        decoded.clear();
        return std::move(*value).into_value();
      }
      OpenCell& cell = open.back();
      if (!cell.head) {
        cell.head = std::move(value);
        break;
      }
      SharedNoun done(Noun(Cell(std::move(*cell.head), std::move(*value))));
      enter(cell.start, done);
      open.pop_back();
      value.emplace(std::move(done));
    }
  }
}

}  // namespace zorvek::noun

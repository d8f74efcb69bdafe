#include "noun/cue.hpp"

#include <algorithm>
#include <optional>
#include <vector>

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
  // One entry per noun by the position of its first tag bit, in stream order: a cell takes its
  // place when it opens and gets its noun when it closes, so the entries stay sorted and a
  // backreference is a binary search. An entry without a noun is a cell still open.
  struct Entry {
    std::uint64_t start;
    std::optional<SharedNoun> noun;
  };
  std::vector<Entry> decoded;
  struct OpenCell {
    std::size_t entry;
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
      decoded.push_back({start, value});
    } else {
      if (reader.exhausted()) return std::unexpected(CueError::InvalidTag);
      if (!reader.read_bit()) {
        open.push_back({decoded.size(), std::nullopt});
        decoded.push_back({start, std::nullopt});
        continue;
      }
      auto position = read_sized_atom(reader);
      if (!position) return std::unexpected(position.error());
      const std::optional<std::uint64_t> p = position->as_u64();
      if (!p) return std::unexpected(CueError::InvalidBackref);
      const auto it =
          std::lower_bound(decoded.begin(), decoded.end(), *p,
                           [](const Entry& e, std::uint64_t key) { return e.start < key; });
      if (it == decoded.end() || it->start != *p || !it->noun) {
        return std::unexpected(CueError::CacheMiss);
      }
      value.emplace(*it->noun);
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
      decoded[cell.entry].noun = done;
      open.pop_back();
      value.emplace(std::move(done));
    }
  }
}

}  // namespace zorvek::noun

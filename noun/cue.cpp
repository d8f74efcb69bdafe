#include "noun/cue.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace zorvek::noun {
namespace {

// The value length that a mat length prefix announces, checked against what is left.
std::expected<std::uint64_t, CueError> read_length(BitReader& reader) {
  // A run of 65 zero bits announces a length of 2^64 bits or more, which no input can hold.
  constexpr unsigned kMaxZeros = 64;
  unsigned zeros = 0;
  for (;;) {
    if (reader.exhausted()) return std::unexpected(CueError::InvalidLen);
    if (reader.read_bit()) break;
    if (++zeros > kMaxZeros) return std::unexpected(CueError::InvalidLen);
  }
  if (zeros == 0) return 0;
  if (reader.remaining() < zeros - 1) return std::unexpected(CueError::InvalidLen);
  const std::uint64_t length = (std::uint64_t{1} << (zeros - 1)) | reader.read_bits(zeros - 1);
  // Refused before anything is allocated: a hostile prefix must not reserve memory that the
  // rest of the input could never fill.
  if (reader.remaining() < length) return std::unexpected(CueError::AtomBuilding);
  return length;
}

// Every noun decoded so far by the position of its first tag bit, in stream order: a cell takes
// its place when it opens and gets its noun when it closes, so the entries stay sorted. For
// every 256 bits of input the index of the first entry at or after them is kept as well, so a
// backreference searches a few neighbouring entries instead of the whole list.
class Decoded {
 public:
  struct Entry {
    std::uint64_t start;
    std::optional<SharedNoun> noun;  // none while a cell is still open
  };

  std::size_t add(std::uint64_t start, std::optional<SharedNoun> noun) {
    const auto bucket = static_cast<std::size_t>(start >> kBucketShift);
    if (first_in_bucket_.size() <= bucket) first_in_bucket_.resize(bucket + 1, entries_.size());
    entries_.push_back({start, std::move(noun)});
    return entries_.size() - 1;
  }

  void close(std::size_t index, SharedNoun noun) { entries_[index].noun = std::move(noun); }

  // The complete noun that starts at `position`, or none.
  [[nodiscard]] const SharedNoun* find(std::uint64_t position) const {
    const auto bucket = static_cast<std::size_t>(position >> kBucketShift);
    if (bucket >= first_in_bucket_.size()) return nullptr;
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(first_in_bucket_[bucket]);
    const auto last =
        bucket + 1 < first_in_bucket_.size()
            ? entries_.begin() + static_cast<std::ptrdiff_t>(first_in_bucket_[bucket + 1])
            : entries_.end();
    const auto it = std::lower_bound(
        first, last, position, [](const Entry& e, std::uint64_t key) { return e.start < key; });
    if (it == last || it->start != position || !it->noun) return nullptr;
    return &*it->noun;
  }

  void clear() {
    entries_.clear();
    first_in_bucket_.clear();
  }

 private:
  static constexpr unsigned kBucketShift = 8;
  std::vector<Entry> entries_;
  std::vector<std::size_t> first_in_bucket_;
};

}  // namespace

std::expected<Atom, CueError> read_sized_atom(BitReader& reader) {
  const auto length = read_length(reader);
  if (!length) return std::unexpected(length.error());
  if (*length == 0) return Atom();
  return Atom::from_exact_bytes(reader.read_bytes(*length));
}

std::expected<Noun, CueError> cue(const Atom& atom) {
  BitReader reader(atom);
  Decoded decoded;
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
      decoded.add(start, value);
    } else {
      if (reader.exhausted()) return std::unexpected(CueError::InvalidTag);
      if (!reader.read_bit()) {
        open.push_back({decoded.add(start, std::nullopt), std::nullopt});
        continue;
      }
      // The position is read as a number, never built as an atom: a backreference costs no
      // memory of its own, whether it names an atom or a cell.
      const auto length = read_length(reader);
      if (!length) return std::unexpected(length.error());
      if (*length > 64) return std::unexpected(CueError::InvalidBackref);
      const SharedNoun* target = decoded.find(reader.read_bits(static_cast<unsigned>(*length)));
      if (target == nullptr) return std::unexpected(CueError::CacheMiss);
      value.emplace(*target);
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
      decoded.close(cell.entry, done);
      open.pop_back();
      value.emplace(std::move(done));
    }
  }
}

}  // namespace zorvek::noun

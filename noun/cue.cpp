#include "noun/cue.hpp"

#include <bit>
#include <cstring>
#include <vector>

#include "noun/internal/noun_access.hpp"

namespace zorvek::noun {
namespace {

using detail::Word;

// A length prefix near the end of the input, or one of more than 32 zero bits.
std::expected<std::uint64_t, CueError> read_long_length(BitReader& reader) {
  // A run of 65 zero bits announces a length of 2^64 bits or more, which no input can hold.
  constexpr unsigned kMaxZeros = 64;
  unsigned zeros = 0;
  for (;;) {
    const std::uint64_t left = reader.remaining();
    if (left == 0) return std::unexpected(CueError::InvalidLen);
    const unsigned window = left < 64 ? static_cast<unsigned>(left) : 64;
    const std::uint64_t bits = reader.peek_bits(window);
    if (bits != 0) {
      const auto run = static_cast<unsigned>(std::countr_zero(bits));
      zeros += run;
      if (zeros > kMaxZeros) return std::unexpected(CueError::InvalidLen);
      reader.skip(run + 1);
      break;
    }
    zeros += window;
    if (zeros > kMaxZeros) return std::unexpected(CueError::InvalidLen);
    reader.skip(window);
  }
  if (zeros == 0) return 0;
  if (reader.remaining() < zeros - 1) return std::unexpected(CueError::InvalidLen);
  const std::uint64_t length = (std::uint64_t{1} << (zeros - 1)) | reader.read_bits(zeros - 1);
  if (reader.remaining() < length) return std::unexpected(CueError::AtomBuilding);
  return length;
}

// The value length that a mat length prefix announces, checked against what is left.
inline std::expected<std::uint64_t, CueError> read_length(BitReader& reader) {
  // Most prefixes fit in one window of 64 bits: z zeros, the 1, then z - 1 bits of length.
  if (reader.remaining() >= 64) {
    const std::uint64_t window = reader.peek_bits(64);
    const auto zeros = static_cast<unsigned>(std::countr_zero(window));
    if (zeros == 0) {
      reader.skip(1);
      return 0;
    }
    if (zeros <= 32) {
      const std::uint64_t low = (window >> (zeros + 1)) & ((std::uint64_t{1} << (zeros - 1)) - 1);
      const std::uint64_t length = (std::uint64_t{1} << (zeros - 1)) | low;
      reader.skip(2 * zeros);
      // Refused before anything is allocated: a hostile prefix must not reserve memory that
      // the rest of the input could never fill.
      if (reader.remaining() < length) return std::unexpected(CueError::AtomBuilding);
      return length;
    }
  }
  return read_long_length(reader);
}

// What the allocator takes for a request of `bytes`: a header word, rounded up to 16 bytes, at
// least 32. A budget that counted only the bytes asked for would let a reply of many small atoms
// cost twice what it was allowed.
constexpr std::uint64_t allocated_bytes(std::uint64_t bytes) {
  const std::uint64_t with_header = (bytes + 8 + 15) & ~std::uint64_t{15};
  return with_header < 32 ? 32 : with_header;
}

// What the decoding may still take, in bytes of memory.
class Budget {
 public:
  explicit Budget(std::uint64_t bytes) : left_(bytes) {}
  [[nodiscard]] bool take(std::uint64_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  std::uint64_t left_;
};

// The word of an atom of `length` value bits at the reader, which has them. An atom of up to
// seven bytes is held in place, unless its top byte is 0 (an input that spends more bits than
// the value needs), which keeps its exact bytes in a box as every longer atom does.
std::expected<Word, CueError> read_atom_word(BitReader& reader, std::uint64_t length,
                                             Budget& budget) {
  if (length == 0) return detail::kZeroWord;
  const auto size = static_cast<std::size_t>((length + 7) / 8);
  if (length <= 8 * detail::kDirectBytes) {
    const std::uint64_t value = reader.read_bits(static_cast<unsigned>(length));
    if ((value >> (8 * (size - 1))) != 0) return detail::direct_word(value);
    if (!budget.take(allocated_bytes(sizeof(detail::AtomBox) + size)))
      return std::unexpected(CueError::OverBudget);
    std::uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    return detail::exact_atom_word(bytes, size);
  }
  if (!budget.take(allocated_bytes(sizeof(detail::AtomBox) + size)))
    return std::unexpected(CueError::OverBudget);
  detail::AtomBox* box = detail::new_atom_box(size);
  reader.read_bytes_into(length, box->data());
  detail::finish_atom_box(box);
  return detail::word_of(box);
}

// The positions that backreferences name, found by a first pass over the input that builds
// nothing, and the noun decoded at each of them. A noun is kept only where a backreference
// will look for it, so a reply that repeats nothing needs no table at all; the table takes a
// bit per input bit up to the last position named, and a word per position.
class Targets {
 public:
  explicit Targets(const Atom& input) {
    BitReader reader(input);
    // Nouns still due: the root, plus one for every cell opened. The pass stops where the
    // input goes wrong; decoding stops there too, with the error.
    std::uint64_t due = 1;
    while (due > 0 && !reader.exhausted()) {
      const std::uint64_t start = reader.position();
      if (!reader.read_bit()) {
        const auto length = read_length(reader);
        if (!length) break;
        reader.skip(*length);
        --due;
        continue;
      }
      if (reader.exhausted()) break;
      if (!reader.read_bit()) {
        ++due;
        continue;
      }
      const auto length = read_length(reader);
      if (!length || *length > 64) break;
      const std::uint64_t position = reader.read_bits(static_cast<unsigned>(*length));
      // Only an earlier position can hold a complete noun.
      if (position < start) mark(position);
      --due;
    }
    if (marks_.empty()) return;
    // The table is charged to the budget as it stands: no room beyond what it uses.
    marks_.shrink_to_fit();
    ranks_.resize(marks_.size() / kWordsPerRank + 1);
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      if (i % kWordsPerRank == 0) ranks_[i / kWordsPerRank] = count;
      count += static_cast<std::uint64_t>(std::popcount(marks_[i]));
    }
    nouns_.assign(static_cast<std::size_t>(count), 0);
  }

  // The memory the table takes.
  [[nodiscard]] std::uint64_t bytes() const {
    return 8 *
           (static_cast<std::uint64_t>(marks_.capacity()) + ranks_.capacity() + nouns_.capacity());
  }

  [[nodiscard]] bool named(std::uint64_t position) const {
    const std::uint64_t word = position >> 6;
    return word < marks_.size() && ((marks_[word] >> (position & 63)) & 1) != 0;
  }

  // Keeps (without counting a reference) the noun complete at a named position.
  void keep(std::uint64_t position, Word noun) { nouns_[index(position)] = noun; }

  // The noun complete at `position`, or 0.
  [[nodiscard]] Word at(std::uint64_t position) const {
    return named(position) ? nouns_[index(position)] : 0;
  }

 private:
  static constexpr std::size_t kWordsPerRank = 8;

  void mark(std::uint64_t position) {
    const auto word = static_cast<std::size_t>(position >> 6);
    if (word >= marks_.size()) marks_.resize(word + 1, 0);
    marks_[word] |= std::uint64_t{1} << (position & 63);
  }

  [[nodiscard]] std::size_t index(std::uint64_t position) const {
    const auto word = static_cast<std::size_t>(position >> 6);
    std::uint64_t rank = ranks_[word / kWordsPerRank];
    for (std::size_t i = word - word % kWordsPerRank; i < word; ++i) {
      rank += static_cast<std::uint64_t>(std::popcount(marks_[i]));
    }
    const std::uint64_t below = (std::uint64_t{1} << (position & 63)) - 1;
    rank += static_cast<std::uint64_t>(std::popcount(marks_[word] & below));
    return static_cast<std::size_t>(rank);
  }

  std::vector<std::uint64_t> marks_;  // bit p: a backreference names position p
  std::vector<std::uint64_t> ranks_;  // marks before each run of kWordsPerRank words
  std::vector<Word> nouns_;           // by rank among the marks; 0 until complete
};

// Frees the cells still open after a failure, innermost first, with what they hold.
void release_open(Cell* top) {
  while (top != nullptr) {
    Word& head = NounAccess::head_word(top);
    Word& tail = NounAccess::tail_word(top);
    Cell* outer = tail == 0 ? nullptr : NounAccess::cell_of(tail);
    tail = detail::kZeroWord;
    if (head == 0) head = detail::kZeroWord;
    detail::release(NounAccess::word_of(top));
    top = outer;
  }
}

}  // namespace

std::expected<Atom, CueError> read_sized_atom(BitReader& reader) {
  const auto length = read_length(reader);
  if (!length) return std::unexpected(length.error());
  Budget unbounded(kNoNounBudget);
  const auto word = read_atom_word(reader, *length, unbounded);
  if (!word) return std::unexpected(word.error());
  return NounAccess::adopt_atom(*word);
}

std::expected<Noun, CueError> cue(const Atom& atom, std::uint64_t budget_bytes) {
  Targets targets(atom);
  BitReader reader(atom);
  Budget budget(budget_bytes);
  // The table of backreference targets is the decoder's too: an input that names many positions
  // pays for them from the same budget.
  if (!budget.take(targets.bytes())) return std::unexpected(CueError::OverBudget);
  CellBlocks blocks;
  // The innermost cell still open. An open cell's head word is 0 until its head is complete,
  // and its tail word links to the open cell around it (0 for none), so the nesting of a reply
  // costs nothing beyond its cells. While open, a cell's hash field holds its start.
  Cell* top = nullptr;
  const auto fail = [&](CueError error) -> std::expected<Noun, CueError> {
    release_open(top);
    return std::unexpected(error);
  };
  for (;;) {
    const std::uint64_t start = reader.position();
    if (reader.exhausted()) return fail(CueError::InvalidTag);
    Word value;
    if (!reader.read_bit()) {
      const auto length = read_length(reader);
      if (!length) return fail(length.error());
      const auto word = read_atom_word(reader, *length, budget);
      if (!word) return fail(word.error());
      value = *word;
      if (targets.named(start)) targets.keep(start, value);
    } else {
      if (reader.exhausted()) return fail(CueError::InvalidTag);
      if (!reader.read_bit()) {
        if (!budget.take(sizeof(Cell))) return fail(CueError::OverBudget);
        Cell* cell = blocks.make(0, top == nullptr ? 0 : NounAccess::word_of(top));
        NounAccess::kept_hash(cell) = start;
        top = cell;
        continue;
      }
      // The position is read as a number, never built as an atom: a backreference costs no
      // memory of its own, whether it names an atom or a cell.
      const auto length = read_length(reader);
      if (!length) return fail(length.error());
      if (*length > 64) return fail(CueError::InvalidBackref);
      value = targets.at(reader.read_bits(static_cast<unsigned>(*length)));
      if (value == 0) return fail(CueError::CacheMiss);
      detail::retain(value);
    }
    // Hand the finished noun to the cells waiting for it, closing each that is now complete.
    for (;;) {
      if (top == nullptr) return NounAccess::adopt(value);
      Word& head = NounAccess::head_word(top);
      if (head == 0) {
        head = value;
        break;
      }
      Cell* done = top;
      Word& tail = NounAccess::tail_word(done);
      top = tail == 0 ? nullptr : NounAccess::cell_of(tail);
      tail = value;
      const std::uint64_t opened = std::exchange(NounAccess::kept_hash(done), 0);
      value = NounAccess::word_of(done);
      if (targets.named(opened)) targets.keep(opened, value);
    }
  }
}

}  // namespace zorvek::noun

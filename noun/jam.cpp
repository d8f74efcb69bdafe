#include "noun/jam.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <unordered_set>
#include <vector>

#include "noun/internal/noun_access.hpp"

namespace zorvek::noun {
namespace {

using detail::Word;

// The length part of mat for a value of b > 0 bits: c = bit_width(b) zeros, a 1, then the low
// c - 1 bits of b (its top bit is implied by that 1): 2c bits, one write for any length up
// to 2^31 bits.
void write_length(std::uint64_t b, BitWriter& writer) {
  const auto c = static_cast<unsigned>(std::bit_width(b));
  if (c <= 31) {
    const std::uint64_t low = b & ((std::uint64_t{1} << (c - 1)) - 1);
    writer.write_bits((std::uint64_t{1} << c) | (low << (c + 1)), 2 * c);
    return;
  }
  writer.write_bits(0, c);
  writer.write_bit(true);
  writer.write_bits(b, c - 1);
}

// An atom is written as the integer it is: by its significant bits, so that bits spelled out
// above its highest 1 (an atom `cue` read from a wasteful encoding) are never announced in the
// length and then lost at the end of the output.
void write_mat(const Atom& atom, BitWriter& writer) {
  const Word w = NounAccess::word(atom);
  if (detail::is_direct(w)) {
    const std::uint64_t value = w >> 8;
    const auto b = static_cast<std::uint64_t>(std::bit_width(value));
    if (b == 0) {
      writer.write_bit(true);
      return;
    }
    write_length(b, writer);
    writer.write_bits(value, static_cast<unsigned>(b));
    return;
  }
  const std::uint64_t b = atom.significant_bits();
  if (b == 0) {
    writer.write_bit(true);
    return;
  }
  write_length(b, writer);
  writer.write_atom_bits(atom);
}

void write_backref(std::uint64_t position, BitWriter& writer) {
  writer.write_bits(0b11, 2);
  const auto b = static_cast<unsigned>(std::bit_width(position));
  if (b == 0) {
    writer.write_bit(true);
    return;
  }
  write_length(b, writer);
  writer.write_bits(position, b);
}

// The first position of every noun written so far, found by value: open addressing over the
// nouns' hashes, comparing values only when hashes agree. A slot is 8 bytes, the top bits of
// the hash over the index of its entry, and the entries (noun, hash, position) follow in the
// order they were recorded, so a probe touches one slot and, when the top bits agree, one entry.
//
// The slots and entries outlive one call, one set per thread: fresh pages for every large jam
// cost more than the encoding itself, so a series of jams reuses the same memory. Tables grown
// past kKeptSlots are let go afterwards.
class FirstPositions {
 public:
  // The slots start at the size the thread's last jam needed, emptied: a series of jams of
  // like nouns never grows the table again, and a small jam after a large one clears little.
  FirstPositions() : table_(claim()) {
    const std::size_t last = table_->entries.size();
    const std::size_t size = std::max(kInitialSlots, std::bit_ceil(last * 4 / 3 + 1));
    table_->slots.assign(size, 0);
    table_->entries.clear();
    mask_ = size - 1;
  }

  ~FirstPositions() {
    if (table_->slots.size() > kKeptSlots) {
      table_->slots = std::vector<std::uint64_t>();
      table_->entries = std::vector<Entry>();
    }
    if (table_->hashes.size() > kKeptSlots) {
      table_->hashes = std::vector<std::uint64_t>();
      table_->seen = std::vector<std::uint64_t>();
    }
    if (table_ == &local()) local_in_use() = false;
  }

  FirstPositions(const FirstPositions&) = delete;
  FirstPositions& operator=(const FirstPositions&) = delete;

  // Finds the cells that may repeat: a cell whose box is shared may be met again, and a cell
  // may equal another only when their hashes agree. One walk over the boxes (a shared box is
  // entered once) notes each cell's hash in buckets of two bits, a quarter byte a cell; a cell
  // of an unshared box alone in its bucket is then neither looked up nor recorded. In a long
  // list that is every cell, and the table stays empty.
  void find_repeats(Word root) {
    auto& hashes = table_->hashes;
    hashes.clear();
    (void)noun_word_hash(root);  // keeps every cell's hash
    std::vector<Word> pending{root};
    std::unordered_set<Word> entered;
    while (!pending.empty()) {
      const Cell* c = NounAccess::cell_of(pending.back());
      pending.pop_back();
      for (const Word child : {NounAccess::tail_word(c), NounAccess::head_word(c)}) {
        if (!detail::is_cell_word(child)) continue;
        if (shared(child) && !entered.insert(child).second) continue;
        hashes.push_back(NounAccess::kept_hash(NounAccess::cell_of(child)));
        pending.push_back(child);
      }
    }
    const std::size_t buckets = std::bit_ceil(std::max<std::size_t>(hashes.size() * 8, 64));
    auto& seen = table_->seen;
    seen.assign(buckets / 32, 0);
    seen_mask_ = buckets - 1;
    for (const std::uint64_t hash : hashes) {
      const std::size_t b = bucket(hash);
      std::uint64_t& word = seen[b / 32];
      const unsigned shift = 2 * (b % 32);
      const std::uint64_t state = (word >> shift) & 3;
      if (state < 2) word += std::uint64_t{1} << shift;
    }
  }

  // Whether the cell may be met again or equal another (see `find_repeats`).
  [[nodiscard]] bool may_repeat(Word cell) const {
    if (shared(cell)) return true;
    const std::size_t b = bucket(NounAccess::kept_hash(NounAccess::cell_of(cell)));
    return ((table_->seen[b / 32] >> (2 * (b % 32))) & 3) > 1;
  }

  // The recorded position of a noun equal to `noun`; else `position`, recorded when `record`.
  std::pair<std::uint64_t, bool> try_emplace(Word noun, std::uint64_t hash, std::uint64_t position,
                                             bool record) {
    auto& entries = table_->entries;
    if ((entries.size() + 1) * 4 > table_->slots.size() * 3) grow();
    std::uint64_t* slots = table_->slots.data();
    const std::uint64_t tag = hash & kTagMask;
    std::size_t i = static_cast<std::size_t>(hash) & mask_;
    for (; slots[i] != 0; i = (i + 1) & mask_) {
      const std::uint64_t s = slots[i];
      if ((s & kTagMask) != tag) continue;
      const Entry& e = entries[static_cast<std::size_t>((s & ~kTagMask) - 1)];
      if (e.hash == hash &&
          (e.noun == noun || NounAccess::as_noun(e.noun) == NounAccess::as_noun(noun))) {
        return {e.position, false};
      }
    }
    if (record) {
      entries.push_back({noun, hash, position});
      slots[i] = tag | entries.size();
    }
    return {position, true};
  }

 private:
  static constexpr std::size_t kInitialSlots = 64;
  static constexpr std::size_t kKeptSlots = std::size_t{1} << 18;
  // The top 24 bits of a slot are the hash's; the low 40 bits are the entry's index plus 1.
  static constexpr std::uint64_t kTagMask = ~((std::uint64_t{1} << 40) - 1);

  struct Entry {
    Word noun;  // borrowed from the noun being written, which outlives the table's use
    std::uint64_t hash;
    std::uint64_t position;
  };

  struct Table {
    std::vector<std::uint64_t> slots;
    std::vector<Entry> entries;
    std::vector<std::uint64_t> hashes;  // of every cell, for `CellRepeats`
    std::vector<std::uint64_t> seen;    // two bits a bucket: seen once, seen again
  };

  static Table& local() {
    thread_local Table table;
    return table;
  }
  static bool& local_in_use() {
    thread_local bool in_use = false;
    return in_use;
  }

  // The thread's table, or a private one should a jam ever run inside another on this thread.
  Table* claim() {
    if (!local_in_use()) {
      local_in_use() = true;
      return &local();
    }
    own_ = std::make_unique<Table>();
    return own_.get();
  }

  void grow() {
    auto& slots = table_->slots;
    slots.assign(slots.size() * 2, 0);
    mask_ = slots.size() - 1;
    const auto& entries = table_->entries;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::uint64_t hash = entries[k].hash;
      std::size_t i = static_cast<std::size_t>(hash) & mask_;
      while (slots[i] != 0) i = (i + 1) & mask_;
      slots[i] = (hash & kTagMask) | (k + 1);
    }
  }

  static bool shared(Word cell) { return NounAccess::counted(NounAccess::cell_of(cell)).refs > 1; }
  // The bucket takes the hash's middle bits: the slots take its low and top bits.
  [[nodiscard]] std::size_t bucket(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> 20) & seen_mask_;
  }

  std::unique_ptr<Table> own_;
  Table* table_;
  std::size_t mask_ = 0;
  std::size_t seen_mask_ = 0;
};

// Which significant bit counts the table holds atoms of: bit b for 1 to 63 bits, bit 0 for 64
// or more. An atom whose count is not there cannot be a repeat, so it needs no probe; in a long
// list of small atoms none is ever recorded, and probing for each was most of the work.
class RecordedLengths {
 public:
  static unsigned slot(std::uint64_t bits) { return bits < 64 ? static_cast<unsigned>(bits) : 0; }
  [[nodiscard]] bool has(std::uint64_t bits) const { return ((mask_ >> slot(bits)) & 1) != 0; }
  void add(std::uint64_t bits) { mask_ |= std::uint64_t{1} << slot(bits); }

 private:
  std::uint64_t mask_ = 0;
};

const Atom& atom_of(const Word& w) {
  return *NounAccess::as_noun(w).as_atom();
}

}  // namespace

void write_sized_atom(const Atom& atom, BitWriter& writer) {
  writer.write_bit(false);
  write_mat(atom, writer);
}

Atom jam(const Noun& root) {
  BitWriter writer;
  const Word root_word = NounAccess::word(root);
  // The root can repeat nothing before it, and nothing inside it can equal it: it is neither
  // hashed nor looked up.
  if (!detail::is_cell_word(root_word)) {
    write_sized_atom(atom_of(root_word), writer);
    return writer.take_atom();
  }
  FirstPositions first_positions;
  RecordedLengths recorded_lengths;
  std::vector<Word> pending;
  first_positions.find_repeats(root_word);
  const auto open_cell = [&](Word cell) {
    writer.write_bits(0b01, 2);
    const Cell* c = NounAccess::cell_of(cell);
    pending.push_back(NounAccess::tail_word(c));
    pending.push_back(NounAccess::head_word(c));
  };
  open_cell(root_word);
  while (!pending.empty()) {
    const Word w = pending.back();
    pending.pop_back();
    const std::uint64_t here = writer.count();
    if (detail::is_cell_word(w)) {
      if (!first_positions.may_repeat(w)) {
        open_cell(w);
        continue;
      }
      const auto [position, first] = first_positions.try_emplace(w, noun_word_hash(w), here, true);
      if (!first) {
        write_backref(position, writer);
        continue;
      }
      open_cell(w);
      continue;
    }
    const Atom& atom = atom_of(w);
    const std::uint64_t bits = atom.significant_bits();
    // An atom no longer than its first position's bit length is written in full at every
    // occurrence, since later positions are no shorter; leaving it out of the table changes
    // no bit and keeps the table to cells and long atoms.
    const bool worth_recording = static_cast<std::uint64_t>(std::bit_width(here)) < bits;
    if (worth_recording || recorded_lengths.has(bits)) {
      const auto [position, first] =
          first_positions.try_emplace(w, noun_word_hash(w), here, worth_recording);
      if (!first) {
        if (static_cast<std::uint64_t>(std::bit_width(position)) < bits) {
          write_backref(position, writer);
        } else {
          write_sized_atom(atom, writer);
        }
        continue;
      }
      if (worth_recording) recorded_lengths.add(bits);
    }
    write_sized_atom(atom, writer);
  }
  return writer.take_atom();
}

}  // namespace zorvek::noun

#include "noun/jam.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "noun/internal/word_hash.hpp"

namespace zorvek::noun {
namespace {

// The length part of mat for a value of b > 0 bits: c = bit_width(b) zeros, a 1, then the low
// c - 1 bits of b (its top bit is implied by that 1).
void write_length(std::uint64_t b, BitWriter& writer) {
  const auto c = static_cast<unsigned>(std::bit_width(b));
  writer.write_bits(0, c);
  writer.write_bit(true);
  writer.write_bits(b, c - 1);
}

// An atom is written as the integer it is: by its significant bits, so that bits spelled out
// above its highest 1 (an atom `cue` read from a wasteful encoding) are never announced in the
// length and then lost at the end of the output.
void write_mat(const Atom& atom, BitWriter& writer) {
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
// per-box hashes, comparing values only when hashes agree.
//
// The slots outlive one call, one table per thread: fresh pages for every large jam cost more
// than the encoding itself, so a series of jams reuses the same memory, and an epoch per call
// empties the table without touching it. A table grown past kKeptSlots is let go afterwards.
class FirstPositions {
 public:
  FirstPositions() : table_(claim()) {
    if (++table_->epoch == 0) {
      std::fill(table_->slots.begin(), table_->slots.end(), Slot{});
      table_->epoch = 1;
    }
  }

  ~FirstPositions() {
    if (table_->slots.size() > kKeptSlots) table_->slots = std::vector<Slot>(kInitialSlots);
    if (table_ == &local()) local_in_use() = false;
  }

  FirstPositions(const FirstPositions&) = delete;
  FirstPositions& operator=(const FirstPositions&) = delete;

  // The recorded position of a noun equal to `noun`; else `position`, recorded when `record`.
  std::pair<std::uint64_t, bool> try_emplace(const Noun* noun, std::uint64_t hash,
                                             std::uint64_t position, bool record) {
    auto& slots = table_->slots;
    const std::uint64_t epoch = table_->epoch;
    if ((size_ + 1) * 4 > slots.size() * 3) grow();
    const std::size_t mask = slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (; slots[i].epoch == epoch; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.hash == hash && (s.noun == noun || *s.noun == *noun)) return {s.position, false};
    }
    if (record) {
      slots[i] = {noun, hash, position, epoch};
      ++size_;
    }
    return {position, true};
  }

 private:
  static constexpr std::size_t kInitialSlots = 64;
  static constexpr std::size_t kKeptSlots = std::size_t{1} << 18;

  struct Slot {
    const Noun* noun = nullptr;
    std::uint64_t hash = 0;
    std::uint64_t position = 0;
    std::uint64_t epoch = 0;  // the slot is in use when this is the table's epoch
  };

  struct Table {
    std::vector<Slot> slots = std::vector<Slot>(kInitialSlots);
    std::uint64_t epoch = 0;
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
    const std::uint64_t epoch = table_->epoch;
    std::vector<Slot> bigger(table_->slots.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (const Slot& s : table_->slots) {
      if (s.epoch != epoch) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & mask;
      while (bigger[i].epoch == epoch) i = (i + 1) & mask;
      bigger[i] = s;
    }
    table_->slots.swap(bigger);
  }

  std::unique_ptr<Table> own_;
  Table* table_;
  std::size_t size_ = 0;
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

}  // namespace

void write_sized_atom(const Atom& atom, BitWriter& writer) {
  writer.write_bit(false);
  write_mat(atom, writer);
}

Atom jam(const Noun& root) {
  FirstPositions first_positions;
  RecordedLengths recorded_lengths;
  BitWriter writer;
  struct Pending {
    const Noun* noun;
    const SharedNoun* box;  // none for the root
  };
  std::vector<Pending> pending{{&root, nullptr}};
  while (!pending.empty()) {
    const auto [noun, box] = pending.back();
    pending.pop_back();
    const Atom* atom = noun->as_atom();
    const std::uint64_t here = writer.count();
    // The root can repeat nothing before it, and nothing inside it can equal it: it is neither
    // hashed nor looked up.
    if (box != nullptr) {
      const std::uint64_t bits = atom == nullptr ? 0 : atom->significant_bits();
      // An atom no longer than its first position's bit length is written in full at every
      // occurrence, since later positions are no shorter; leaving it out of the table changes
      // no bit and keeps the table to cells and long atoms.
      const bool worth_recording =
          atom == nullptr || static_cast<std::uint64_t>(std::bit_width(here)) < bits;
      if (atom == nullptr || worth_recording || recorded_lengths.has(bits)) {
        const auto [position, first] =
            first_positions.try_emplace(noun, detail::box_hash(*box), here, worth_recording);
        if (!first) {
          if (atom == nullptr || static_cast<std::uint64_t>(std::bit_width(position)) < bits) {
            write_backref(position, writer);
          } else {
            write_sized_atom(*atom, writer);
          }
          continue;
        }
        if (atom != nullptr && worth_recording) recorded_lengths.add(bits);
      }
    }
    if (atom != nullptr) {
      write_sized_atom(*atom, writer);
      continue;
    }
    writer.write_bits(0b01, 2);
    const Cell& cell = *noun->as_cell();
    pending.push_back({&cell.tail(), &cell.tail_ref()});
    pending.push_back({&cell.head(), &cell.head_ref()});
  }
  return writer.take_atom();
}

}  // namespace zorvek::noun

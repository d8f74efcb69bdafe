#include "noun/jam.hpp"

#include <bit>
#include <vector>

#include "noun/internal/word_hash.hpp"

namespace zorvek::noun {
namespace {

void write_mat(const Atom& atom, BitWriter& writer) {
  const std::uint64_t b = atom.bit_len();
  if (b == 0) {
    writer.write_bit(true);
    return;
  }
  const auto c = static_cast<unsigned>(std::bit_width(b));
  writer.write_bits(0, c);
  writer.write_bit(true);
  // The top bit of b is implied by the 1 just written.
  writer.write_bits(b, c - 1);
  writer.write_atom_bits(atom);
}

void write_backref(std::uint64_t position, BitWriter& writer) {
  writer.write_bits(0b11, 2);
  write_mat(Atom::from_u64(position), writer);
}

// The first position of every noun written so far, found by value: open addressing over the
// per-box hashes, comparing values only when hashes agree.
class FirstPositions {
 public:
  explicit FirstPositions(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity * 3 < expected * 4) capacity *= 2;
    slots_.resize(capacity);
  }

  // The recorded position of a noun equal to `noun`; else `position`, recorded when `record`.
  std::pair<std::uint64_t, bool> try_emplace(const Noun* noun, std::uint64_t hash,
                                             std::uint64_t position, bool record) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (; slots_[i].noun != nullptr; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == hash && (s.noun == noun || *s.noun == *noun)) return {s.position, false};
    }
    if (record) {
      slots_[i] = {noun, hash, position};
      ++size_;
    }
    return {position, true};
  }

 private:
  struct Slot {
    const Noun* noun = nullptr;
    std::uint64_t hash = 0;
    std::uint64_t position = 0;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.noun == nullptr) continue;
      std::size_t i = static_cast<std::size_t>(s.hash) & mask;
      while (slots_[i].noun != nullptr) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace

void write_sized_atom(const Atom& atom, BitWriter& writer) {
  writer.write_bit(false);
  write_mat(atom, writer);
}

Atom jam(const Noun& root) {
  FirstPositions first_positions(64);
  BitWriter writer;
  struct Pending {
    const Noun* noun;
    std::uint64_t hash;
  };
  std::vector<Pending> pending{{&root, noun_hash(root)}};
  while (!pending.empty()) {
    const auto [noun, hash] = pending.back();
    pending.pop_back();
    const Atom* atom = noun->as_atom();
    const std::uint64_t here = writer.count();
    // An atom no longer than its first position's bit length is written in full at every
    // occurrence, since later positions are no shorter; leaving it out of the table changes no
    // bit and keeps the table to cells and long atoms.
    const bool worth_recording =
        atom == nullptr || static_cast<std::uint64_t>(std::bit_width(here)) < atom->bit_len();
    const auto [position, first] = first_positions.try_emplace(noun, hash, here, worth_recording);
    if (!first) {
      if (atom == nullptr ||
          static_cast<std::uint64_t>(std::bit_width(position)) < atom->bit_len()) {
        write_backref(position, writer);
      } else {
        write_sized_atom(*atom, writer);
      }
      continue;
    }
    if (atom != nullptr) {
      write_sized_atom(*atom, writer);
      continue;
    }
    writer.write_bits(0b01, 2);
    const Cell& cell = *noun->as_cell();
    pending.push_back({&cell.tail(), detail::box_hash(cell.tail_ref())});
    pending.push_back({&cell.head(), detail::box_hash(cell.head_ref())});
  }
  return writer.take_atom();
}

}  // namespace zorvek::noun

#include "noun/jam.hpp"

#include <bit>
#include <vector>

#include "noun/internal/flat_index.hpp"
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

std::uint64_t address(const Noun* noun) {
  return reinterpret_cast<std::uintptr_t>(noun);
}

// The hash of every distinct sub-noun, by address. Shared boxes are hashed once, so a noun
// that repeats one box many times costs one pass over its boxes, not over the tree it means.
internal::FlatIndex hash_all(const Noun& root) {
  constexpr std::uint64_t kCellTag = 0x63656c6c;
  internal::FlatIndex hashes;
  const auto hash_of = [&](const Noun& noun) { return hashes.at(address(&noun)); };
  struct Step {
    const Noun* noun;
    bool children_done;
  };
  std::vector<Step> steps{{&root, false}};
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    const Cell* cell = step.noun->as_cell();
    if (step.children_done) {
      hashes.try_emplace(address(step.noun), mix_words(mix_words(kCellTag, hash_of(cell->head())),
                                                       hash_of(cell->tail())));
      continue;
    }
    if (hashes.find(address(step.noun)) != nullptr) continue;
    if (cell == nullptr) {
      hashes.try_emplace(address(step.noun), atom_hash(*step.noun->as_atom()));
      continue;
    }
    steps.push_back({step.noun, true});
    steps.push_back({&cell->tail(), false});
    steps.push_back({&cell->head(), false});
  }
  return hashes;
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

  // The recorded position of a noun equal to `noun`, or records `position` for it and says so.
  std::pair<std::uint64_t, bool> try_emplace(const Noun* noun, std::uint64_t hash,
                                             std::uint64_t position) {
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = static_cast<std::size_t>(hash) & mask;
    for (; slots_[i].noun != nullptr; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.hash == hash && (s.noun == noun || *s.noun == *noun)) return {s.position, false};
    }
    slots_[i] = {noun, hash, position};
    ++size_;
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
  const internal::FlatIndex hashes = hash_all(root);
  FirstPositions first_positions(hashes.size());
  BitWriter writer;
  std::vector<const Noun*> pending{&root};
  while (!pending.empty()) {
    const Noun* noun = pending.back();
    pending.pop_back();
    const auto [position, first] =
        first_positions.try_emplace(noun, hashes.at(address(noun)), writer.count());
    const Atom* atom = noun->as_atom();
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
    pending.push_back(&cell.tail());
    pending.push_back(&cell.head());
  }
  return writer.take_atom();
}

}  // namespace zorvek::noun

// Nouns: an atom, or a cell of two nouns. A noun never changes once built.
//
// A noun is one machine word: an atom held in place (see atom.hpp), or a counted reference to
// a box, an atom's bytes or a cell. A cell's box is 32 bytes: its count, its kept hash and the
// words of its head and tail. Copying a noun copies the reference, so a copy shares every box
// of the original, and `cue` hands out one box for every backreference to the same sub-noun: a
// decoded noun may be a graph in memory while its value is still a tree.
//
// Nouns from a ship may be hostile: a list a million cells deep, or a few bytes that stand for a
// tree of 2^65 nodes through shared boxes. Releasing, comparing and hashing therefore never
// recurse on the C++ stack, and comparing or hashing visits each shared box once. A cell keeps
// its hash once it has been asked for (its value never changes), so `jam` hashes every box once.
//
// The reference counts and those kept hashes are not atomic: a noun and every box it shares
// belong to one thread at a time, for reading too. Hand a noun to another thread only as a
// whole.
//
//   Noun request = Noun::cell(Atom::from_u64(0), Noun::cell(Atom::from_bytes("fyrd"),
//                                                           Atom::from_u64(0)));
//   if (const Cell* c = request.as_cell()) use(c->head(), c->tail());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "noun/atom.hpp"

namespace zorvek::noun {

class Noun;
class Cell;
class SharedNoun;
struct NounAccess;

class Noun {
 public:
  // The atom 0.
  Noun() = default;
  Noun(Atom atom) : atom_(std::move(atom)) {}  // NOLINT: an atom is a noun

  // The cell [head tail]. [a b c] is cell(a, cell(b, c)).
  [[nodiscard]] static Noun cell(Noun head, Noun tail);

  [[nodiscard]] bool is_atom() const { return !detail::is_cell_word(atom_.word_); }
  [[nodiscard]] bool is_cell() const { return detail::is_cell_word(atom_.word_); }
  // The atom or cell this noun is, or nullptr when it is the other form.
  [[nodiscard]] const Atom* as_atom() const { return is_atom() ? &atom_ : nullptr; }
  [[nodiscard]] const Cell* as_cell() const;

  // By value: equal atoms (bytes and bit_len), or cells with equal heads and equal tails. Two
  // references to the same box are equal at once.
  friend bool operator==(const Noun& a, const Noun& b);

 private:
  friend struct NounAccess;
  explicit Noun(detail::Word word) : atom_(word) {}
  // Any noun's word; an atom only when `is_atom()`.
  Atom atom_;
};

// A counted reference to a noun: the form in which a cell holds its head and tail. Copying
// one shares the box.
class SharedNoun {
 public:
  explicit SharedNoun(Noun value) : value_(std::move(value)) {}

  [[nodiscard]] const Noun& operator*() const { return value_; }
  [[nodiscard]] const Noun* operator->() const { return &value_; }
  // True when both refer to the very same box, or are the same atom held in place.
  [[nodiscard]] bool same_box(const SharedNoun& other) const;
  // How many references the box has; more than one means the box is shared. An atom held in
  // place has no box and counts as 1.
  [[nodiscard]] std::size_t use_count() const;
  // The noun itself.
  [[nodiscard]] Noun into_value() && { return std::move(value_); }

 private:
  friend struct NounAccess;
  Noun value_;
};

// A cell's box. Only `Noun::cell` and `cue` make one; it is reached through `Noun::as_cell`.
class Cell {
 public:
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  [[nodiscard]] const Noun& head() const { return *head_; }
  [[nodiscard]] const Noun& tail() const { return *tail_; }
  [[nodiscard]] const SharedNoun& head_ref() const { return head_; }
  [[nodiscard]] const SharedNoun& tail_ref() const { return tail_; }

 private:
  friend struct NounAccess;
  Cell(Noun head, Noun tail) : head_(std::move(head)), tail_(std::move(tail)) {}
  ~Cell() = default;

  detail::Counted counted_;  // first: a cell's word points here
  std::uint64_t hash_ = 0;   // kept once `counted_.bits` says so
  SharedNoun head_;
  SharedNoun tail_;
};

inline const Cell* Noun::as_cell() const {
  if (!is_cell()) return nullptr;
  return reinterpret_cast<const Cell*>(detail::counted_of(atom_.word_));
}

// A hash by value, consistent with ==; stable only within one run of the program.
[[nodiscard]] std::uint64_t noun_hash(const Noun& noun);

}  // namespace zorvek::noun

template <>
struct std::hash<zorvek::noun::Noun> {
  std::size_t operator()(const zorvek::noun::Noun& noun) const {
    return static_cast<std::size_t>(zorvek::noun::noun_hash(noun));
  }
};

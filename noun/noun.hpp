// Nouns: an atom, or a cell of two nouns. A noun never changes once built.
//
// A cell holds its head and tail in shared boxes (`SharedNoun`): copying a cell copies two
// references, and `cue` hands out one box for every backreference to the same sub-noun, so a
// decoded noun may be a graph in memory while its value is still a tree.
//
// Nouns from a ship may be hostile: a list a million cells deep, or a few bytes that stand for a
// tree of 2^65 nodes through shared boxes. Releasing, comparing and hashing therefore never
// recurse on the C++ stack, and comparing or hashing visits each shared box once. A box keeps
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
#include <variant>

#include "noun/atom.hpp"

namespace zorvek::noun {

class Noun;
class Cell;
class SharedNoun;

namespace detail {
struct NounBox;
std::uint64_t box_hash(const SharedNoun& ref);
}  // namespace detail

// A counted reference to an immutable noun in a box. Never empty except after a move.
class SharedNoun {
 public:
  explicit SharedNoun(Noun value);
  SharedNoun(const SharedNoun& other) noexcept;
  SharedNoun(SharedNoun&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  SharedNoun& operator=(const SharedNoun& other) noexcept;
  SharedNoun& operator=(SharedNoun&& other) noexcept;
  ~SharedNoun();

  [[nodiscard]] const Noun& operator*() const;
  [[nodiscard]] const Noun* operator->() const { return &**this; }
  // True when both refer to the very same box.
  [[nodiscard]] bool same_box(const SharedNoun& other) const { return box_ == other.box_; }
  // How many references the box has; more than one means the box is shared.
  [[nodiscard]] std::size_t use_count() const;
  // The noun itself: moved out of the box when this is its only reference, else copied (a
  // cell's copy is two references; an atom's copies its bytes).
  [[nodiscard]] Noun into_value() &&;

 private:
  friend class Noun;
  friend void release_box(detail::NounBox* box) noexcept;
  friend std::uint64_t detail::box_hash(const SharedNoun& ref);
  detail::NounBox* box_;
};

class Cell {
 public:
  Cell(SharedNoun head, SharedNoun tail) : head_(std::move(head)), tail_(std::move(tail)) {}

  [[nodiscard]] const Noun& head() const { return *head_; }
  [[nodiscard]] const Noun& tail() const { return *tail_; }
  [[nodiscard]] const SharedNoun& head_ref() const { return head_; }
  [[nodiscard]] const SharedNoun& tail_ref() const { return tail_; }

 private:
  friend void release_box(detail::NounBox* box) noexcept;
  SharedNoun head_;
  SharedNoun tail_;
};

class Noun {
 public:
  // The atom 0.
  Noun() = default;
  Noun(Atom atom) : value_(std::move(atom)) {}  // NOLINT: an atom is a noun
  Noun(Cell cell) : value_(std::move(cell)) {}  // NOLINT: a cell is a noun

  // The cell [head tail], each moved into a new box. [a b c] is cell(a, cell(b, c)).
  [[nodiscard]] static Noun cell(Noun head, Noun tail);

  [[nodiscard]] bool is_atom() const { return std::holds_alternative<Atom>(value_); }
  [[nodiscard]] bool is_cell() const { return std::holds_alternative<Cell>(value_); }
  // The atom or cell this noun is, or nullptr when it is the other form.
  [[nodiscard]] const Atom* as_atom() const { return std::get_if<Atom>(&value_); }
  [[nodiscard]] const Cell* as_cell() const { return std::get_if<Cell>(&value_); }

  // By value: equal atoms (bytes and bit_len), or cells with equal heads and equal tails. Two
  // references to the same box are equal at once.
  friend bool operator==(const Noun& a, const Noun& b);

 private:
  friend class SharedNoun;
  friend void release_box(detail::NounBox* box) noexcept;
  std::variant<Atom, Cell> value_;
};

// A hash by value, consistent with ==; stable only within one run of the program.
[[nodiscard]] std::uint64_t noun_hash(const Noun& noun);

}  // namespace zorvek::noun

template <>
struct std::hash<zorvek::noun::Noun> {
  std::size_t operator()(const zorvek::noun::Noun& noun) const {
    return static_cast<std::size_t>(zorvek::noun::noun_hash(noun));
  }
};

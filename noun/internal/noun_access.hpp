// The codec's view of nouns as words: building cells in place, taking and handing over
// references without counting them twice, and the blocks that decoded cells live in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "noun/noun.hpp"

namespace zorvek::noun {

// Flags in a cell's `Counted::bits`; bits 8-15 hold the block's size as a power of two.
inline constexpr std::uint32_t kHashKept = 1;
inline constexpr std::uint32_t kInBlock = 2;

struct NounAccess {
  using Word = detail::Word;

  [[nodiscard]] static Word word(const Noun& n) { return n.atom_.word_; }
  [[nodiscard]] static Word word(const Atom& a) { return a.word_; }
  // The word of `n`, whose reference the caller now holds; `n` is left the atom 0.
  [[nodiscard]] static Word take(Noun&& n) {
    const Word w = n.atom_.word_;
    n.atom_.word_ = detail::kZeroWord;
    return w;
  }
  [[nodiscard]] static Word take(Atom&& a) {
    const Word w = a.word_;
    a.word_ = detail::kZeroWord;
    return w;
  }
  // The noun of a word whose reference the caller hands over.
  [[nodiscard]] static Noun adopt(Word w) { return Noun(w); }
  [[nodiscard]] static Atom adopt_atom(Word w) { return Atom(w); }
  // A noun that only borrows `w` for reading: never destroy it as a noun (see `Borrowed`).
  [[nodiscard]] static const Noun& as_noun(const Word& w) {
    static_assert(sizeof(Noun) == sizeof(Word));
    return *reinterpret_cast<const Noun*>(&w);
  }

  [[nodiscard]] static Cell* cell_of(Word w) {
    return reinterpret_cast<Cell*>(detail::counted_of(w));
  }
  [[nodiscard]] static Word word_of(const Cell* c) {
    return static_cast<Word>(reinterpret_cast<std::uintptr_t>(c));
  }
  [[nodiscard]] static detail::Counted& counted(const Cell* c) {
    return const_cast<Cell*>(c)->counted_;
  }
  [[nodiscard]] static std::uint64_t& kept_hash(const Cell* c) {
    return const_cast<Cell*>(c)->hash_;
  }
  [[nodiscard]] static Word& head_word(Cell* c) { return c->head_.value_.atom_.word_; }
  [[nodiscard]] static Word& tail_word(Cell* c) { return c->tail_.value_.atom_.word_; }
  [[nodiscard]] static Word head_word(const Cell* c) { return c->head_.value_.atom_.word_; }
  [[nodiscard]] static Word tail_word(const Cell* c) { return c->tail_.value_.atom_.word_; }

  // A cell box in memory the caller provides (32 bytes, aligned to 8), holding the two words
  // whose references it takes over.
  static Cell* construct_cell(void* memory, Word head, Word tail, std::uint32_t bits) {
    Cell* c = ::new (memory) Cell(adopt(head), adopt(tail));
    c->counted_.bits = bits;
    return c;
  }
  // Ends a cell whose last reference went away; its children must already be taken out.
  static void destroy_cell(Cell* c) { c->~Cell(); }
};

// Cells for a decoder that makes many at once: carved from blocks aligned to their own size,
// so a cell finds its block from its address, and each block counts the cells still alive in
// it. Blocks start small, so a short reply costs little, and grow to 256 KiB.
class CellBlocks {
 public:
  CellBlocks() = default;
  CellBlocks(const CellBlocks&) = delete;
  CellBlocks& operator=(const CellBlocks&) = delete;
  // Gives back the unused rest of the last block.
  ~CellBlocks();

  // A cell of the two words, whose references it takes over.
  Cell* make(detail::Word head, detail::Word tail) {
    if (next_ == end_) refill();
    void* at = next_;
    next_ += kCellBytes;
    return NounAccess::construct_cell(at, head, tail, bits_);
  }

  static constexpr std::size_t kCellBytes = 32;

 private:
  void refill();

  std::byte* block_ = nullptr;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  unsigned shift_ = 0;
  std::uint32_t bits_ = 0;
};

// The hash of any noun's word (noun_hash); a cell keeps its own and every sub-cell's.
[[nodiscard]] std::uint64_t noun_word_hash(detail::Word w);

// Counts `cells` in the block of `cell` as gone, freeing the block when none is left.
void drop_block_cells(const Cell* cell, std::uint64_t cells) noexcept;

}  // namespace zorvek::noun

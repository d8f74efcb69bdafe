#include "noun/noun.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "noun/internal/noun_access.hpp"
#include "noun/internal/word_hash.hpp"

namespace zorvek::noun {

using detail::Word;

static_assert(sizeof(Noun) == 8 && sizeof(SharedNoun) == 8);
static_assert(sizeof(Cell) == CellBlocks::kCellBytes && std::is_standard_layout_v<Cell>);

namespace {

// The head of a block of cells, in the block's first cell-sized slot.
struct BlockHead {
  std::atomic<std::uint64_t> live;  // cells not yet freed, plus 1 while the maker fills it
  unsigned shift;                   // the block is 2^shift bytes, aligned to that
};
static_assert(sizeof(BlockHead) <= CellBlocks::kCellBytes);

constexpr unsigned kFirstShift = 11;
constexpr unsigned kLastShift = 18;

// Emptied blocks of the largest size, kept for the next decoder: fresh pages from the system
// cost more than filling them, and a program decodes replies one after another. At most
// 32 MiB are kept; the rest go back at once.
class SpareBlocks {
 public:
  static SpareBlocks& get() {
    static SpareBlocks* spare = new SpareBlocks;  // never destroyed: blocks may die at exit
    return *spare;
  }

  void* take() {
    {
      std::lock_guard lock(mutex_);
      if (!blocks_.empty()) {
        void* block = blocks_.back();
        blocks_.pop_back();
        return block;
      }
    }
    return ::operator new (kBytes, std::align_val_t{kBytes});
  }

  void give(void* block) {
    {
      std::lock_guard lock(mutex_);
      if (blocks_.size() < kKept) {
        blocks_.push_back(block);
        return;
      }
    }
    ::operator delete (block, std::align_val_t{kBytes});
  }

  static constexpr std::size_t kBytes = std::size_t{1} << kLastShift;

 private:
  SpareBlocks() { blocks_.reserve(kKept); }
  static constexpr std::size_t kKept = (std::size_t{32} << 20) / kBytes;
  std::mutex mutex_;
  std::vector<void*> blocks_;
};

void* new_block(unsigned shift) {
  const std::size_t bytes = std::size_t{1} << shift;
  if (shift == kLastShift) return SpareBlocks::get().take();
  return ::operator new (bytes, std::align_val_t{bytes});
}

void delete_block(void* block, unsigned shift) {
  if (shift == kLastShift) {
    SpareBlocks::get().give(block);
    return;
  }
  ::operator delete (block, std::align_val_t{std::size_t{1} << shift});
}

BlockHead* block_head(const Cell* cell) {
  const unsigned shift = (NounAccess::counted(cell).bits >> 8) & 0xff;
  const auto at = reinterpret_cast<std::uintptr_t>(cell) & ~((std::uintptr_t{1} << shift) - 1);
  return reinterpret_cast<BlockHead*>(at);
}

void drop_block(BlockHead* head, std::uint64_t cells) noexcept {
  if (head->live.fetch_sub(cells, std::memory_order_acq_rel) != cells) return;
  const unsigned shift = head->shift;
  head->~BlockHead();
  delete_block(head, shift);
}

// Frees of cells from blocks, counted together while they come from one block: a decoded list
// is freed in the order it was made, so its cells arrive a block at a time.
class BlockDrops {
 public:
  BlockDrops() = default;
  BlockDrops(const BlockDrops&) = delete;
  BlockDrops& operator=(const BlockDrops&) = delete;
  ~BlockDrops() { flush(); }

  void add(const Cell* cell) {
    BlockHead* head = block_head(cell);
    if (head != head_) {
      flush();
      head_ = head;
    }
    ++count_;
  }

  void flush() {
    if (count_ != 0) drop_block(head_, count_);
    count_ = 0;
  }

 private:
  BlockHead* head_ = nullptr;
  std::uint64_t count_ = 0;
};

void free_cell(Cell* cell, BlockDrops& drops) {
  const bool in_block = (NounAccess::counted(cell).bits & kInBlock) != 0;
  NounAccess::destroy_cell(cell);
  if (in_block) {
    drops.add(cell);
  } else {
    ::operator delete(static_cast<void*>(cell));
  }
}

}  // namespace

void drop_block_cells(const Cell* cell, std::uint64_t cells) noexcept {
  drop_block(block_head(cell), cells);
}

CellBlocks::~CellBlocks() {
  if (block_ != nullptr) {
    drop_block(reinterpret_cast<BlockHead*>(block_),
               1 + static_cast<std::uint64_t>(end_ - next_) / kCellBytes);
  }
}

void CellBlocks::refill() {
  if (block_ != nullptr) drop_block(reinterpret_cast<BlockHead*>(block_), 1);
  shift_ = shift_ == 0 ? kFirstShift : std::min(shift_ + 3, kLastShift);
  const std::size_t bytes = std::size_t{1} << shift_;
  block_ = static_cast<std::byte*>(new_block(shift_));
  ::new (block_) BlockHead{{bytes / kCellBytes}, shift_};  // every slot but the head, plus 1
  next_ = block_ + kCellBytes;
  end_ = block_ + bytes;
  bits_ = kInBlock | (shift_ << 8);
}

namespace detail {

// Frees a box whose last reference went away. A cell's children are taken out of it before it
// is freed, so a long list is freed in a loop rather than by a chain of destructors.
void release_slow(Word w) noexcept {
  if (is_atom_box(w)) {
    ::operator delete(static_cast<void*>(counted_of(w)));
    return;
  }
  std::vector<Cell*> waiting;
  BlockDrops drops;
  Cell* next = NounAccess::cell_of(w);
  while (next != nullptr) {
    Cell* current = std::exchange(next, nullptr);
    for (Word* child : {&NounAccess::head_word(current), &NounAccess::tail_word(current)}) {
      const Word c = std::exchange(*child, kZeroWord);
      if (is_direct(c)) continue;
      Counted* counted = counted_of(c);
      if (counted->refs == Counted::kPinned || --counted->refs != 0) continue;
      if (is_atom_box(c)) {
        ::operator delete(static_cast<void*>(counted));
      } else if (next == nullptr) {
        next = NounAccess::cell_of(c);
      } else {
        waiting.push_back(NounAccess::cell_of(c));
      }
    }
    free_cell(current, drops);
    if (next == nullptr && !waiting.empty()) {
      next = waiting.back();
      waiting.pop_back();
    }
  }
}

}  // namespace detail

Noun Noun::cell(Noun head, Noun tail) {
  void* memory = ::operator new(sizeof(Cell));
  const Cell* c = NounAccess::construct_cell(memory, NounAccess::take(std::move(head)),
                                             NounAccess::take(std::move(tail)), 0);
  return NounAccess::adopt(NounAccess::word_of(c));
}

bool SharedNoun::same_box(const SharedNoun& other) const {
  return NounAccess::word(value_) == NounAccess::word(other.value_);
}

std::size_t SharedNoun::use_count() const {
  const Word w = NounAccess::word(value_);
  return detail::is_direct(w) ? 1 : detail::counted_of(w)->refs;
}

namespace {

struct PairHash {
  std::size_t operator()(const std::pair<Word, Word>& p) const {
    return static_cast<std::size_t>(mix_words(p.first, p.second));
  }
};

bool shared_word(Word w) {
  return !detail::is_direct(w) && detail::counted_of(w)->refs > 1;
}

}  // namespace

bool operator==(const Noun& a, const Noun& b) {
  const Word aw = NounAccess::word(a);
  const Word bw = NounAccess::word(b);
  if (aw == bw) return true;
  const Atom* a_atom = a.as_atom();
  const Atom* b_atom = b.as_atom();
  if (a_atom != nullptr || b_atom != nullptr) {
    return a_atom != nullptr && b_atom != nullptr && *a_atom == *b_atom;
  }
  std::vector<std::pair<Word, Word>> pending{{aw, bw}};
  // Pairs of shared boxes already queued. Seeing one again adds nothing: the answer is whether
  // every queued pair is equal, so a graph of shared boxes is compared in time linear in its
  // boxes, not in the tree it stands for.
  std::unordered_set<std::pair<Word, Word>, PairHash> queued;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;
    const bool x_cell = detail::is_cell_word(x);
    const bool y_cell = detail::is_cell_word(y);
    if (!x_cell || !y_cell) {
      if (x_cell || y_cell) return false;
      if (!(NounAccess::as_noun(x) == NounAccess::as_noun(y))) return false;
      continue;
    }
    const Cell* xc = NounAccess::cell_of(x);
    const Cell* yc = NounAccess::cell_of(y);
    for (auto [xr, yr] : {std::pair{NounAccess::tail_word(xc), NounAccess::tail_word(yc)},
                          std::pair{NounAccess::head_word(xc), NounAccess::head_word(yc)}}) {
      if (xr == yr) continue;
      if (detail::is_cell_word(xr) && detail::is_cell_word(yr) &&
          (shared_word(xr) || shared_word(yr)) && !queued.insert({xr, yr}).second) {
        continue;
      }
      pending.emplace_back(xr, yr);
    }
  }
  return true;
}

namespace {

constexpr std::uint64_t kCellTag = 0x63656c6c;

std::uint64_t cell_hash(std::uint64_t head, std::uint64_t tail) {
  return mix_words(mix_words(kCellTag, head), tail);
}

bool hash_kept(const Cell* c) {
  return (NounAccess::counted(c).bits & kHashKept) != 0;
}

// The hash of a child word whose hash is ready: any atom, or a cell that keeps its hash.
std::uint64_t ready_hash(Word w) {
  if (!detail::is_cell_word(w)) return atom_word_hash(w);
  return NounAccess::kept_hash(NounAccess::cell_of(w));
}

bool ready(Word w) {
  return !detail::is_cell_word(w) || hash_kept(NounAccess::cell_of(w));
}

}  // namespace

std::uint64_t noun_word_hash(Word w) {
  if (!detail::is_cell_word(w)) return atom_word_hash(w);
  Cell* root = NounAccess::cell_of(w);
  if (hash_kept(root)) return NounAccess::kept_hash(root);
  // Post-order over cells not yet hashed, with an explicit stack: a cell is finished once both
  // of its children are.
  std::vector<Cell*> pending{root};
  while (!pending.empty()) {
    Cell* c = pending.back();
    const Word head = NounAccess::head_word(c);
    const Word tail = NounAccess::tail_word(c);
    const bool head_ready = ready(head);
    const bool tail_ready = ready(tail);
    if (head_ready && tail_ready) {
      pending.pop_back();
      if (hash_kept(c)) continue;
      NounAccess::kept_hash(c) = cell_hash(ready_hash(head), ready_hash(tail));
      NounAccess::counted(c).bits |= kHashKept;
      continue;
    }
    if (!tail_ready) pending.push_back(NounAccess::cell_of(tail));
    if (!head_ready) pending.push_back(NounAccess::cell_of(head));
  }
  return NounAccess::kept_hash(root);
}

std::uint64_t noun_hash(const Noun& noun) {
  return noun_word_hash(NounAccess::word(noun));
}

}  // namespace zorvek::noun

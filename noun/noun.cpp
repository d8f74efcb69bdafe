#include "noun/noun.hpp"

#include <unordered_set>
#include <vector>

#include "noun/internal/word_hash.hpp"

namespace zorvek::noun {
namespace detail {

struct NounBox {
  explicit NounBox(Noun v) : value(std::move(v)) {}
  std::size_t refs = 1;
  bool hashed = false;
  std::uint64_t hash = 0;
  Noun value;
};

}  // namespace detail

// Frees a box whose last reference went away. A cell's children are taken out of it before it
// is deleted, so a long list is freed in a loop rather than by a chain of destructors.
void release_box(detail::NounBox* box) noexcept {
  if (box == nullptr || --box->refs != 0) return;
  std::vector<detail::NounBox*> waiting;
  detail::NounBox* next = box;
  while (next != nullptr) {
    detail::NounBox* current = std::exchange(next, nullptr);
    if (auto* cell = std::get_if<Cell>(&current->value.value_)) {
      for (detail::NounBox* child :
           {std::exchange(cell->head_.box_, nullptr), std::exchange(cell->tail_.box_, nullptr)}) {
        if (child == nullptr || --child->refs != 0) continue;
        if (next == nullptr) {
          next = child;
        } else {
          waiting.push_back(child);
        }
      }
    }
    delete current;
    if (next == nullptr && !waiting.empty()) {
      next = waiting.back();
      waiting.pop_back();
    }
  }
}

SharedNoun::SharedNoun(Noun value) : box_(new detail::NounBox(std::move(value))) {}

SharedNoun::SharedNoun(const SharedNoun& other) noexcept : box_(other.box_) {
  if (box_ != nullptr) ++box_->refs;
}

SharedNoun& SharedNoun::operator=(const SharedNoun& other) noexcept {
  if (other.box_ != nullptr) ++other.box_->refs;
  release_box(std::exchange(box_, other.box_));
  return *this;
}

SharedNoun& SharedNoun::operator=(SharedNoun&& other) noexcept {
  if (this != &other) release_box(std::exchange(box_, std::exchange(other.box_, nullptr)));
  return *this;
}

SharedNoun::~SharedNoun() {
  release_box(box_);
}

const Noun& SharedNoun::operator*() const {
  return box_->value;
}

std::size_t SharedNoun::use_count() const {
  return box_ == nullptr ? 0 : box_->refs;
}

Noun SharedNoun::into_value() && {
  detail::NounBox* box = std::exchange(box_, nullptr);
  if (box->refs == 1) {
    Noun value = std::move(box->value);
    delete box;
    return value;
  }
  --box->refs;
  return box->value;
}

Noun Noun::cell(Noun head, Noun tail) {
  return Noun(Cell(SharedNoun(std::move(head)), SharedNoun(std::move(tail))));
}

namespace {

struct PairHash {
  std::size_t operator()(const std::pair<const Noun*, const Noun*>& p) const {
    return static_cast<std::size_t>(mix_words(reinterpret_cast<std::uintptr_t>(p.first),
                                              reinterpret_cast<std::uintptr_t>(p.second)));
  }
};

}  // namespace

bool operator==(const Noun& a, const Noun& b) {
  if (&a == &b) return true;
  const Atom* a_atom = a.as_atom();
  const Atom* b_atom = b.as_atom();
  if (a_atom != nullptr || b_atom != nullptr) {
    return a_atom != nullptr && b_atom != nullptr && *a_atom == *b_atom;
  }
  std::vector<std::pair<const Noun*, const Noun*>> pending{{&a, &b}};
  // Pairs of shared boxes already queued. Seeing one again adds nothing: the answer is whether
  // every queued pair is equal, so a graph of shared boxes is compared in time linear in its
  // boxes, not in the tree it stands for.
  std::unordered_set<std::pair<const Noun*, const Noun*>, PairHash> queued;
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (x == y) continue;
    const Atom* xa = x->as_atom();
    const Atom* ya = y->as_atom();
    if (xa != nullptr || ya != nullptr) {
      if (xa == nullptr || ya == nullptr || !(*xa == *ya)) return false;
      continue;
    }
    const Cell& xc = *x->as_cell();
    const Cell& yc = *y->as_cell();
    for (auto [xr, yr] :
         {std::pair{&xc.tail_ref(), &yc.tail_ref()}, std::pair{&xc.head_ref(), &yc.head_ref()}}) {
      if (xr->same_box(*yr)) continue;
      const Noun* xn = &**xr;
      const Noun* yn = &**yr;
      if (xn->is_cell() && yn->is_cell() && (xr->use_count() > 1 || yr->use_count() > 1) &&
          !queued.insert({xn, yn}).second) {
        continue;
      }
      pending.emplace_back(xn, yn);
    }
  }
  return true;
}

namespace {

constexpr std::uint64_t kCellTag = 0x63656c6c;

std::uint64_t cell_hash(std::uint64_t head, std::uint64_t tail) {
  return mix_words(mix_words(kCellTag, head), tail);
}

}  // namespace

namespace detail {

std::uint64_t box_hash(const SharedNoun& ref) {
  NounBox* root = ref.box_;
  if (root->hashed) return root->hash;
  // Post-order over boxes not yet hashed, with an explicit stack: a box is finished once both
  // of its children are.
  std::vector<NounBox*> pending{root};
  while (!pending.empty()) {
    NounBox* box = pending.back();
    if (box->hashed) {
      pending.pop_back();
      continue;
    }
    if (const Atom* atom = box->value.as_atom()) {
      box->hash = atom_hash(*atom);
      box->hashed = true;
      pending.pop_back();
      continue;
    }
    const Cell* cell = box->value.as_cell();
    if (cell == nullptr) break;
    NounBox* head = cell->head_ref().box_;
    NounBox* tail = cell->tail_ref().box_;
    if (head->hashed && tail->hashed) {
      box->hash = cell_hash(head->hash, tail->hash);
      box->hashed = true;
      pending.pop_back();
      continue;
    }
    if (!tail->hashed) pending.push_back(tail);
    if (!head->hashed) pending.push_back(head);
  }
  return root->hash;
}

}  // namespace detail

std::uint64_t noun_hash(const Noun& noun) {
  if (const Atom* atom = noun.as_atom()) return atom_hash(*atom);
  const Cell& cell = *noun.as_cell();
  return cell_hash(detail::box_hash(cell.head_ref()), detail::box_hash(cell.tail_ref()));
}

}  // namespace zorvek::noun

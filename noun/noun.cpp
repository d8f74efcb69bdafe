#include "noun/noun.hpp"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "noun/internal/word_hash.hpp"

namespace zorvek::noun {
namespace detail {

struct NounBox {
  explicit NounBox(Noun v) : value(std::move(v)) {}
  std::size_t refs = 1;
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

std::uint64_t noun_hash(const Noun& root) {
  constexpr std::uint64_t kCellTag = 0x63656c6c;
  if (const Atom* atom = root.as_atom()) return atom_hash(*atom);
  // Hashes of shared boxes, so each is hashed once however often the tree repeats it.
  std::unordered_map<const Noun*, std::uint64_t> known;
  struct Step {
    const Noun* noun;
    bool shared;
    bool children_done;
  };
  std::vector<Step> steps{{&root, false, false}};
  std::vector<std::uint64_t> results;
  while (!steps.empty()) {
    Step step = steps.back();
    steps.pop_back();
    if (step.children_done) {
      const std::uint64_t tail = results.back();
      results.pop_back();
      const std::uint64_t head = results.back();
      const std::uint64_t h = mix_words(mix_words(kCellTag, head), tail);
      results.back() = h;
      if (step.shared) known.emplace(step.noun, h);
      continue;
    }
    if (const Atom* atom = step.noun->as_atom()) {
      results.push_back(atom_hash(*atom));
      continue;
    }
    if (step.shared) {
      if (auto it = known.find(step.noun); it != known.end()) {
        results.push_back(it->second);
        continue;
      }
    }
    const Cell& cell = *step.noun->as_cell();
    steps.push_back({step.noun, step.shared, true});
    steps.push_back({&cell.tail(), cell.tail_ref().use_count() > 1, false});
    steps.push_back({&cell.head(), cell.head_ref().use_count() > 1, false});
  }
  return results.empty() ? 0 : results.front();
}

}  // namespace zorvek::noun

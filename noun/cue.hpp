// cue: an atom in the jam bit format back into the noun it spells.
//
// The input is data from outside (a ship's reply), so every malformed input ends in a
// `CueError`, never in a crash, and nothing is allocated that the input cannot fill:
//   - the input ends where a tag bit is due (also the empty input): InvalidTag;
//   - it ends inside a length prefix, or a prefix has 65 or more 0 bits (a length no input can
//     hold): InvalidLen;
//   - a length is longer than the bits that are left: AtomBuilding, before anything is built;
//   - a backreference position of more than 64 bits: InvalidBackref;
//   - a backreference to a position where no complete noun began: CacheMiss;
//   - the decoded nouns would take more than the budget's bytes: OverBudget, as soon as the
//     box that passes it is due (nothing of the noun is kept).
// Bits after the end of the root noun are ignored.
//
// A backreference yields the very box decoded first, so a reply of a few hundred bytes may stand
// for a tree of 2^64 nodes and still decode in microseconds. Decoding never recurses: the cells
// still open are linked through their own boxes, so nesting as deep as the input allows never
// exhausts the thread's stack and costs no memory beyond the cells themselves. A first pass
// over the input finds the positions that backreferences name; only the nouns there are kept
// in a table, so a reply that repeats nothing decodes into its boxes alone (32 bytes a cell,
// its bytes for a long atom, nothing for an atom of up to seven bytes).
//
//   std::expected<Noun, CueError> n = cue(Atom::from_u64(41));   // [0 0]
#pragma once

#include <cstdint>
#include <expected>
#include <limits>

#include "noun/atom.hpp"
#include "noun/bits.hpp"
#include "noun/cue_error.hpp"
#include "noun/noun.hpp"

namespace zorvek::noun {

inline constexpr std::uint64_t kNoNounBudget = std::numeric_limits<std::uint64_t>::max();

// Everything the decoding allocates together at most `budget_bytes`: the noun's boxes (a cell's
// 32 bytes; an atom's bytes and header as the allocator rounds them) and the table of the
// positions that backreferences name. An atom held in place and a backreference cost nothing.
[[nodiscard]] std::expected<Noun, CueError> cue(const Atom& atom,
                                                std::uint64_t budget_bytes = kNoNounBudget);

// Reads one length-prefixed atom (the inverse of mat) at the reader's position. The bytes stay
// as read: a value spelled with more bits than it needs keeps its trailing zero bytes.
[[nodiscard]] std::expected<Atom, CueError> read_sized_atom(BitReader& reader);

}  // namespace zorvek::noun

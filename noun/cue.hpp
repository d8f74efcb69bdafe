// cue: an atom in the jam bit format back into the noun it spells.
//
// The input is data from outside (a ship's reply), so every malformed input ends in a
// `CueError`, never in a crash, and nothing is allocated that the input cannot fill:
//   - the input ends where a tag bit is due (also the empty input): InvalidTag;
//   - it ends inside a length prefix, or a prefix has 65 or more 0 bits (a length no input can
//     hold): InvalidLen;
//   - a length is longer than the bits that are left: AtomBuilding, before anything is built;
//   - a backreference position of more than 64 bits: InvalidBackref;
//   - a backreference to a position where no complete noun began: CacheMiss.
// Bits after the end of the root noun are ignored.
//
// A backreference yields the very box decoded first, so a reply of a few hundred bytes may stand
// for a tree of 2^64 nodes and still decode in microseconds. Decoding uses an explicit stack:
// nesting as deep as the input allows never exhausts the thread's stack.
//
//   std::expected<Noun, CueError> n = cue(Atom::from_u64(41));   // [0 0]
#pragma once

#include <expected>

#include "noun/atom.hpp"
#include "noun/bits.hpp"
#include "noun/cue_error.hpp"
#include "noun/noun.hpp"

namespace zorvek::noun {

[[nodiscard]] std::expected<Noun, CueError> cue(const Atom& atom);

// Reads one length-prefixed atom (the inverse of mat) at the reader's position. The bytes stay
// as read: a value spelled with more bits than it needs keeps its trailing zero bytes.
[[nodiscard]] std::expected<Atom, CueError> read_sized_atom(BitReader& reader);

}  // namespace zorvek::noun

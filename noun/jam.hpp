// jam: a noun to one atom in Urbit's standard jam bit format, the form a ship's runtime reads.
//
// Never fails. A repeated cell is always written as a backreference to its first position; a
// repeated atom only when the position has fewer bits than the atom, otherwise it is written
// again in full. The output equals the standard encoder's bit for bit and, for a noun of
// canonical atoms, ends in a non-zero byte.
//
// Cost is linear in the boxes of the noun: every sub-noun is hashed once, and a sub-noun that
// repeats by sharing a box is found again without comparing its value. Only cells that may
// repeat (a shared box, or a hash that another cell's agrees with) enter the table of first
// positions, so a noun that repeats nothing costs two walks over its boxes and no table.
//
//   Atom j = jam(Noun::cell(Atom::from_u64(1), Atom::from_u64(2)));   // 4657, bytes 31 12
#pragma once

#include "noun/atom.hpp"
#include "noun/bits.hpp"
#include "noun/noun.hpp"

namespace zorvek::noun {

[[nodiscard]] Atom jam(const Noun& noun);

// Writes one atom in place: the tag bit 0, then its length-prefixed value (mat).
void write_sized_atom(const Atom& atom, BitWriter& writer);

}  // namespace zorvek::noun

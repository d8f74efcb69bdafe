// The noun probe: its first argument as an atom, the atom's jam, and the jam's cue.
//
// The argument is a number (an optional '+' and decimal digits whose value fits in 64 bits,
// leading zeros allowed) or else a text, whose UTF-8 bytes are the atom. Success writes four
// lines to `out` and returns 0:
//   "Input:   {argument as typed}"
//   "Atom:    {atom_text of the atom}"
//   "Jammed:  {atom_text of its jam}"
//   "Uncued:  {atom_text of the cue of that jam}"
// With no argument it writes "Usage: {program} <text or number>" to `err` and returns 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "noun/atom.hpp"

namespace zorvek::nounprobe {

// `args` holds the program name first; only the argument after it is used.
[[nodiscard]] int run_noun_probe(const std::vector<std::string>& args, std::string& out,
                                 std::string& err);

// The value of a number argument, or none for a text.
[[nodiscard]] std::optional<std::uint64_t> parse_number(std::string_view argument);

// An atom of at most 8 bytes as its decimal value; a longer one as its bytes when they are valid
// UTF-8 (control characters and NUL included); otherwise as the decimal value of any size.
[[nodiscard]] std::string atom_text(const noun::Atom& atom);

}  // namespace zorvek::nounprobe

// A reply noun as the click stand-in prints it, in the forms the click readers look for:
//   %term     an atom whose bytes are a term (a lower-case letter, then letters, digits, "-")
//   'cord'    other printable text ("~.3.1" included), with "'" and "\" escaped by "\"
//   123       any other atom, in decimal
//   [a b c]   a cell and the cells of its tail, the last tail closing the list
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "noun/noun.hpp"

namespace zorvek::click {

// The longest text printed: a reply that would print longer is refused rather than filling the
// caller's memory (a cued reply can spell a tree far larger than its bytes).
inline constexpr std::size_t kMaxNounText = 1u << 20;

[[nodiscard]] std::expected<std::string, std::string> noun_text(const noun::Noun& noun);

}  // namespace zorvek::click

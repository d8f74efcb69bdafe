// Unicode character classes that parsers of outside text test characters against.
//
// Numeric is the general categories Nd, Nl and No, so "²" and "Ⅻ" count beside the ASCII
// digits; alphabetic is Unicode's Alphabetic property (letters, letter numbers and the marks that
// belong to letters). The tables come from the Unicode Character Database through
// base/tools/gen_char_classes.py.
#pragma once

namespace zorvek::base {

[[nodiscard]] bool is_numeric(char32_t c);
[[nodiscard]] bool is_alphabetic(char32_t c);

}  // namespace zorvek::base

// Which characters count as numbers: Unicode's general categories Nd (decimal digits of every
// script), Nl (letter numbers such as Roman numerals) and No (other numbers such as superscript
// two or the fraction one half).
#pragma once

namespace zorvek::base {

// True for the code points of general category Nd, Nl or No (Unicode 14.0.0).
[[nodiscard]] bool is_number_char(char32_t c);

}  // namespace zorvek::base

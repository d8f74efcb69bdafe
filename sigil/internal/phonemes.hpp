// From an `@p` name to the phonemes its sigil draws, one symbol each.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "sigil/sigil_error.hpp"

namespace zorvek::sigil::internal {

// The name checked for shape: not empty, a leading '~', no separator at either end, nothing
// after the '~' but '-' and the letters a to z.
[[nodiscard]] std::expected<void, SigilError> validate_name(std::string_view patp);

// `text` with every '-' removed.
[[nodiscard]] std::string strip_separators(std::string_view text);

// Consecutive three-letter pieces from the left; the views point into `letters`.
[[nodiscard]] std::vector<std::string_view> split_phonemes(std::string_view letters);

// Symbols drawn for `phonemes` phonemes: 1, 2, 4, 8 or 16; UnsupportedSymbolCount above 16.
[[nodiscard]] std::expected<std::size_t, SigilError> symbol_count(std::size_t phonemes);

}  // namespace zorvek::sigil::internal

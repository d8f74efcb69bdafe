// Unicode text rules shared by every subsystem.
//
// Texts are UTF-8 in std::string. "Characters" are Unicode scalar values, never bytes or UTF-16
// units: the length limits the system applies (nickname 80, icon path 256, log file base 48)
// count them this way. Trimming removes exactly the 25 code points of Unicode's White_Space
// property.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::base {

// True for the 25 code points with the White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

// `text` without White_Space characters at either end. Invalid UTF-8 is never trimmed.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// Number of scalar values in valid UTF-8 text (each invalid byte counts as one).
[[nodiscard]] std::size_t count_chars(std::string_view text);

// The first `n` scalar values of `text` (the whole text when it has fewer).
[[nodiscard]] std::string take_chars(std::string_view text, std::size_t n);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequences.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subpart by U+FFFD (the WHATWG /
// Unicode "substitution of maximal subparts" practice).
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

// Decodes one scalar value at `pos`; on success advances `pos`. Returns nothing for an invalid
// sequence and leaves `pos` untouched.
[[nodiscard]] std::optional<char32_t> decode_one(std::string_view bytes, std::size_t& pos);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace zorvek::base

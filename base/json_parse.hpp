// The program's one way to read a JSON text from outside: files, page calls, update offers.
//
// Objects keep a key that they repeat, in order (a plain parse would keep only one), so a reader
// can refuse "duplicate field `{}`"; `find` gives the first. The text is read by its length: a
// NUL byte is not the end of it but a byte JSON does not allow. No value is nested deeper than
// `kMaxJsonDepth` arrays and objects: deeper input is refused while it is read, before it is
// built, so no later walk over a value (a copy, a dump, a destructor) can run out of stack, and
// an unclosed run of brackets costs no memory. Reading takes time linear in the text's size.
//
//   auto value = base::parse_json_keeping_duplicates(text);
//   if (!value) return std::unexpected(value.error());
#pragma once

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::base {

inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses one JSON text (nothing but JSON white space may follow it). A UTF-8 byte-order mark is
// not JSON and is refused.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> parse_json_keeping_duplicates(
    std::string_view text);

// The first top-level member `key` of a JSON object text when its value is a string, number,
// boolean or null, found without building anything else and at any depth of the rest. A call
// whose text is refused as a whole can still be answered under its own id.
[[nodiscard]] std::optional<nlohmann::ordered_json> json_top_level_scalar(std::string_view text,
                                                                          std::string_view key);

}  // namespace zorvek::base

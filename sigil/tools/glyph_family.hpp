// The sigil glyph family: composes the symbol of every `@p` syllable and writes the glyph table
// source (glyph_table.inc) that the renderer is built with.
//
// The composition is deterministic: the same syllable lists always give the same text, byte for
// byte, on every platform, so the checked-in table can be compared with a fresh run.
//
//   auto text = zorvek::sigil::family::glyph_table_source(prefixes, suffixes);
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zorvek::sigil::family {

// The syllables of one list file, one per line, in file order.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_syllables(
    const std::filesystem::path& file);

// The C++ source of the glyph table for the 256 prefix and 256 suffix syllables, or why the
// family could not be composed (a list of the wrong size, a syllable twice, a syllable that is
// not three lowercase letters, or no distinct glyph left for a syllable).
[[nodiscard]] std::expected<std::string, std::string> glyph_table_source(
    std::span<const std::string> prefixes, std::span<const std::string> suffixes);

}  // namespace zorvek::sigil::family

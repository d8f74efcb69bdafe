// The built-in sigil glyph table: for every syllable of the `@p` encoding, the SVG elements that
// draw its symbol on a 128 x 128 cell.
//
// The table is static data. `phoneme_glyph` answers with a view into it; nothing is allocated
// or copied. Colour markers stand for the colours chosen when a sigil is drawn.
//
//   if (auto glyph = zorvek::sigil::phoneme_glyph("zod")) {
//     for (const GlyphElement& e : *glyph) ...   // one circle, the whole cell as a disc
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvek::sigil {

enum class GlyphValueKind : std::uint8_t { Literal, Foreground, Background };

// A literal attribute text, or a marker for the foreground or background colour.
struct GlyphValue {
  GlyphValueKind kind = GlyphValueKind::Literal;
  std::string_view literal;
};

struct GlyphAttribute {
  std::string_view name;
  GlyphValue value;
};

struct GlyphElement {
  std::string_view name;
  std::span<const GlyphAttribute> attributes;
};

// The elements of one symbol in drawing order; the first is always a plain base shape.
using Glyph = std::span<const GlyphElement>;

struct GlyphEntry {
  std::string_view key;
  Glyph glyph;
};

// The glyph whose key is exactly `phoneme` (byte for byte, case-sensitive), or nothing.
[[nodiscard]] std::optional<Glyph> phoneme_glyph(std::string_view phoneme) noexcept;

// All 512 entries in key order, for callers that walk the whole table.
[[nodiscard]] std::span<const GlyphEntry> glyph_entries() noexcept;

}  // namespace zorvek::sigil

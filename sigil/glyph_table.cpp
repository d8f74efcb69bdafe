/*
 * Finds a syllable's glyph by bisecting a constant table and answers with views into it. Size and
 * key order are checked at compile time, so a misplaced row stops the build.
 */
#include <algorithm>

#include "sigil/glyph.hpp"

namespace zorvek::sigil {
namespace {

constexpr GlyphValue lit(std::string_view text) {
  return {GlyphValueKind::Literal, text};
}
constexpr GlyphValue kForeground{GlyphValueKind::Foreground, {}};
constexpr GlyphValue kBackground{GlyphValueKind::Background, {}};

#include "sigil/glyph_table.inc"

static_assert(std::size(kEntries) == 512);
static_assert(std::ranges::is_sorted(kEntries, {}, &GlyphEntry::key),
              "the lookup bisects: entries must stay in key order");

}  // namespace

std::optional<Glyph> phoneme_glyph(std::string_view phoneme) noexcept {
  if (phoneme.size() != 3) return std::nullopt;
  const auto it = std::ranges::lower_bound(kEntries, phoneme, {}, &GlyphEntry::key);
  // `lower_bound` gives the first key not below the syllable: "abc" lands on "bac", so the key
  // must still be compared.
  if (it == std::end(kEntries) || it->key != phoneme) return std::nullopt;
  return it->glyph;
}

std::span<const GlyphEntry> glyph_entries() noexcept {
  return kEntries;
}

}  // namespace zorvek::sigil

/*
 * Turns a name into one SVG string. sigil_svg validates the name, strips and counts its letters,
 * pads the phonemes on the left, looks up the cells and glyphs, and only then writes the text.
 * render_sigil_command builds the options from optional arguments and hands them to sigil_svg.
 * Nothing is kept between calls, and each failure returns before the output string exists.
 */
#include "sigil/render.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "sigil/glyph.hpp"
#include "sigil/internal/layout.hpp"
#include "sigil/internal/phonemes.hpp"
#include "sigil/internal/svg_text.hpp"

namespace zorvek::sigil {
namespace {

using internal::SvgAttribute;

// Goes in front of names whose phoneme count is not 1, 2, 4, 8 or 16.
constexpr std::string_view kFiller = "zod";
constexpr std::size_t kMaxAttributes = 8;  // the table's elements carry at most 7

std::string decimal(std::uint32_t value) {
  // The largest value, 4294967295, has ten digits, so the conversion cannot run out of room;
  // to_chars also ignores the locale.
  std::array<char, 16> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// The view points at the text of the option or of the literal and copies nothing, so it is good
// only while that text lives.
std::string_view resolve(const GlyphValue& value, const SigilOptions& options) {
  switch (value.kind) {
    case GlyphValueKind::Foreground:
      return options.foreground;
    case GlyphValueKind::Background:
      return options.background;
    case GlyphValueKind::Literal:
      break;
  }
  return value.literal;
}

void append_glyph_element(std::string& out, const GlyphElement& element,
                          const SigilOptions& options) {
  std::array<SvgAttribute, kMaxAttributes> attributes;
  std::size_t count = 0;
  for (const GlyphAttribute& attribute : element.attributes) {
    // Keeps the index inside the array; attributes past the eighth would be left out.
    if (count == attributes.size()) break;
    attributes[count++] = {attribute.name, resolve(attribute.value, options)};
  }
  internal::append_empty_element(out, element.name, std::span(attributes.data(), count));
}

}  // namespace

std::expected<std::string, SigilError> sigil_svg(std::string_view patp,
                                                 const SigilOptions& options) {
  // Has to come first: substr(1) below throws on an empty name, and the '~' it skips must be known
  // to be there.
  if (auto valid = internal::validate_name(patp); !valid) return std::unexpected(valid.error());
  const std::string letters = internal::strip_separators(patp.substr(1));
  // Without the remainder check split_phonemes would drop letters: "~zodn" has four and is refused
  // here.
  if (letters.empty() || letters.size() % 3 != 0)
    return std::unexpected(SigilError{SigilErrorKind::BadPhonemeLength, {}, 0, 0});
  const auto symbols = internal::symbol_count(letters.size() / 3);
  if (!symbols) return std::unexpected(symbols.error());

  std::vector<std::string_view> phonemes = internal::split_phonemes(letters);
  // symbol_count never returns less than it is given, so the subtraction cannot wrap. Three
  // phonemes give 4 - 3 = 1 filler in front, nine give 16 - 9 = 7.
  phonemes.insert(phonemes.begin(), *symbols - phonemes.size(), kFiller);

  // Each symbol: its cell and its glyph, all looked up before anything is written so that a
  // failure leaves no partial text.
  struct Symbol {
    internal::Cell cell;
    Glyph glyph;
  };
  std::vector<Symbol> drawn;
  drawn.reserve(phonemes.size());
  for (std::size_t i = 0; i < phonemes.size(); ++i) {
    const auto cell = internal::symbol_cell(*symbols, i);
    if (!cell) return std::unexpected(cell.error());
    const auto glyph = phoneme_glyph(phonemes[i]);
    // The loop runs from the left, so the leftmost unknown phoneme is the one reported. It is
    // copied into the error because its view points into `letters`, which ends with this call.
    if (!glyph)
      return std::unexpected(
          SigilError{SigilErrorKind::UnknownPhoneme, std::string(phonemes[i]), 0, 0});
    drawn.push_back({*cell, *glyph});
  }

  const internal::GridPlacement grid = internal::grid_placement(*symbols, options.margin);
  const std::string group_transform = internal::symbol_transform(grid.translation, grid.scale);
  // 0.0078125 is 1/128, so size 128 gives 1 + 0.33 = 1.33 and size 108 gives 0.84375 + 0.33 =
  // 1.17375.
  const std::string stroke_width = internal::format_number(
      options.icon ? 0.8 : static_cast<double>(options.size) * 0.0078125 + 0.33);
  const std::string size = decimal(options.size);
  const std::string style = "display: block; width: " + size + "px; height: " + size + "px;";

  std::string out;
  out.reserve(512 + drawn.size() * 1024);
  out += '<';
  // These entries are views of `style` and `size`, so both strings must stay alive until the head
  // is appended.
  const std::array<SvgAttribute, 6> svg{{{"style", style},
                                         {"width", size},
                                         {"height", size},
                                         {"viewBox", "0 0 128 128"},
                                         {"version", "1.1"},
                                         {"xmlns", "http://www.w3.org/2000/svg"}}};
  internal::append_element_head(out, "svg", svg);
  out += '>';
  const std::array<SvgAttribute, 3> square{
      {{"fill", options.background}, {"width", "128"}, {"height", "128"}}};
  internal::append_empty_element(out, "rect", square);

  out += '<';
  const std::array<SvgAttribute, 5> group{{{"transform", group_transform},
                                           {"stroke-width", stroke_width},
                                           {"stroke-linecap", "square"},
                                           {"fill", options.foreground},
                                           {"stroke", options.background}}};
  internal::append_element_head(out, "g", group);
  out += '>';
  for (const Symbol& symbol : drawn) {
    // Offsets are in unscaled cell units, since the outer group's transform scales them. The cell
    // at column 0, row 0 gives an empty text, and the attribute is still written.
    const std::string transform = internal::symbol_transform(
        internal::Translation{static_cast<double>(symbol.cell.column) * 128.0,
                              static_cast<double>(symbol.cell.row) * 128.0},
        std::nullopt);
    out += '<';
    const std::array<SvgAttribute, 1> at{{{"transform", transform}}};
    internal::append_element_head(out, "g", at);
    out += '>';
    // The base shape is the glyph's first element; taking it requires a glyph that is not empty.
    const Glyph elements = options.icon ? symbol.glyph : symbol.glyph.first(1);
    for (const GlyphElement& element : elements) append_glyph_element(out, element, options);
    out += "</g>";
  }
  out += "</g></svg>";
  return out;
}

std::expected<std::string, std::string> render_sigil_command(std::string patp,
                                                             std::optional<bool> icon,
                                                             std::optional<std::uint32_t> size,
                                                             std::optional<std::string> foreground,
                                                             std::optional<std::string> background,
                                                             std::optional<bool> margin) {
  // An argument left out keeps the default; an empty colour string counts as given.
  SigilOptions options;
  if (foreground) options.foreground = std::move(*foreground);
  if (background) options.background = std::move(*background);
  if (size) options.size = *size;
  if (margin) options.margin = *margin;
  if (icon) options.icon = *icon;
  auto svg = sigil_svg(patp, options);
  if (!svg) return std::unexpected(display_text(svg.error()));
  // `*svg` is part of a local object, so without the move the whole text would be copied.
  return std::move(*svg);
}

}  // namespace zorvek::sigil

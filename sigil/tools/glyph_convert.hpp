// Turns Urbit's published sigil glyph data into the glyph table source (glyph_table.inc) that the
// renderer is built with.
//
// The data is the text of the `@urbit/sigil-js` package's `dist/core.cjs.development.js`: two
// object literals with one SVG string per syllable, a full table (every element of the symbol)
// and a base-shape table (one element each). Their strings draw with markers the package fills in
// at drawing time: @FG and @BG for the two colours, @SW for the stroke width, @TR for the cell's
// transform. The text is parsed, never run.
//
// Our renderer writes every symbol inside a group whose fill is the foreground, whose stroke is
// the background with a square line cap and a fixed width. So an element's attributes become:
//   - the group's own pen (fill @FG, stroke @BG, stroke-linecap square, stroke-width @SW) is
//     dropped; where the first of these stood comes vector-effect "non-scaling-stroke" when the
//     element had the @SW width, for the group's width is kept at every scale;
//   - the other markers become glyph markers: stroke @FG the foreground, fill @BG the background;
//   - an element with no stroke of its own gets stroke "none", so it does not take up the
//     group's: in the pen's place, or, when it had none of the pen, just before its geometry;
//   - every other attribute is copied as it stands, in its order.
// The first element of each glyph comes from the base-shape table, the rest from the full table.
//
//   auto rows = zorvek::sigil::convert::convert_glyph_data(module_text);
//   if (rows) write(zorvek::sigil::convert::glyph_table_source(*rows));
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sigil/glyph.hpp"

namespace zorvek::sigil::convert {

// An attribute as the package's SVG text has it.
struct SourceAttribute {
  std::string name;
  std::string value;
  bool operator==(const SourceAttribute&) const = default;
};

struct SourceElement {
  std::string name;
  std::vector<SourceAttribute> attributes;
  bool operator==(const SourceElement&) const = default;
};

// An attribute in the glyph table's form: a literal text, or a colour marker.
struct Attribute {
  std::string name;
  GlyphValueKind kind = GlyphValueKind::Literal;
  std::string literal;
  bool operator==(const Attribute&) const = default;
};

struct Element {
  std::string name;
  std::vector<Attribute> attributes;
  bool operator==(const Element&) const = default;
};

struct Row {
  std::string key;
  std::vector<Element> elements;
  bool operator==(const Row&) const = default;
};

// A syllable's SVG string and its key, as one entry of an object literal.
struct SourceEntry {
  std::string key;
  std::string svg;
};

// Every object literal of the module whose entries are all symbol strings (a `<g>` with the cell
// transform marker), in the order they appear, entries in their order. Fails on a literal that
// starts like one but cannot be read.
[[nodiscard]] std::expected<std::vector<std::vector<SourceEntry>>, std::string> glyph_objects(
    std::string_view module_text);

// The elements of one symbol string, or why it is not one: it must be a `<g transform='@TR'>`
// holding only empty elements with quoted attributes.
[[nodiscard]] std::expected<std::vector<SourceElement>, std::string> parse_symbol(
    std::string_view svg);

// One element in the glyph table's form (rules above), or why it cannot be drawn by our group:
// an element or attribute outside the vocabulary, an unknown marker, a pen of its own that
// differs from the group's.
[[nodiscard]] std::expected<Element, std::string> convert_element(const SourceElement& element);

// The glyph table rows, in key order, from the module text: exactly two symbol tables with the
// same keys, the one whose every entry has one element being the base-shape table.
[[nodiscard]] std::expected<std::vector<Row>, std::string> convert_glyph_data(
    std::string_view module_text);

// The C++ source of the table (kAttributes, kElements, kEntries) for glyph_table.cpp. Runs of
// attributes that several elements share are written once. The same rows always give the same
// text, byte for byte.
[[nodiscard]] std::string glyph_table_source(std::span<const Row> rows);

}  // namespace zorvek::sigil::convert

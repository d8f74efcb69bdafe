#include "sigil/tools/glyph_convert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::sigil::convert {
namespace {

// A readable form of converted attributes: name=value, markers as {fg} and {bg}.
std::string describe(const Element& e) {
  std::string out = e.name;
  for (const Attribute& a : e.attributes) {
    const bool literal = a.kind == GlyphValueKind::Literal;
    const bool foreground = a.kind == GlyphValueKind::Foreground;
    out += ' ' + a.name + '=' + (literal ? a.literal : foreground ? "{fg}" : "{bg}");
  }
  return out;
}

Element converted(std::string_view svg) {
  auto elements = parse_symbol("<g transform='@TR'>" + std::string(svg) + "</g>");
  EXPECT_TRUE(elements) << svg << ": " << elements.error();
  if (!elements || elements->size() != 1) return {};
  auto element = convert_element(elements->front());
  EXPECT_TRUE(element) << svg << ": " << element.error();
  return element ? *element : Element{};
}

TEST(ConvertElement, DropsTheGroupPenAndMarksTheRest) {
  struct Case {
    const char* what;
    const char* svg;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"solid base shape", "<path d='M0 0H1Z' fill='@FG' stroke='@BG' stroke-width='@SW'/>",
       "path d=M0 0H1Z vector-effect=non-scaling-stroke"},
      {"stroke", "<path d='M0 0L1 1' stroke='@BG' fill='none' stroke-width='@SW'/>",
       "path d=M0 0L1 1 vector-effect=non-scaling-stroke fill=none"},
      {"stroke with the group's line cap",
       "<path d='M0 0L1 1' stroke='@BG' stroke-linecap='square' fill='none' stroke-width='@SW'/>",
       "path d=M0 0L1 1 vector-effect=non-scaling-stroke fill=none"},
      {"outer ring: foreground stroke kept after the pen's place",
       "<circle cx='32' cy='32' r='11.5' fill='@FG' stroke='@FG' stroke-width='@SW'/>",
       "circle cx=32 cy=32 r=11.5 vector-effect=non-scaling-stroke stroke={fg}"},
      {"inner dot: background fill kept before the pen's place",
       "<circle cx='32' cy='32' r='9' fill='@BG' stroke='@BG' stroke-width='@SW'/>",
       "circle cx=32 cy=32 r=9 fill={bg} vector-effect=non-scaling-stroke"},
      {"turned line without x1",
       "<line y1='-0.5' x2='181' y2='-0.5' transform='matrix(1 0 0 1 0 0)' stroke='@BG' "
       "fill='none' stroke-width='@SW'/>",
       "line y1=-0.5 x2=181 y2=-0.5 transform=matrix(1 0 0 1 0 0) "
       "vector-effect=non-scaling-stroke fill=none"},
      {"square", "<rect width='128' height='128' fill='@FG' stroke='@BG' stroke-width='@SW'/>",
       "rect width=128 height=128 vector-effect=non-scaling-stroke"},
      {"unstroked shape: stroke none in the pen's place, no width",
       "<circle cx='64' cy='64' r='64' fill='@FG'/>", "circle cx=64 cy=64 r=64 stroke=none"},
      {"cut-out without any of the pen: stroke none before the geometry",
       "<path fill-rule='evenodd' clip-rule='evenodd' d='M0 0H1Z' fill='@BG'/>",
       "path fill-rule=evenodd clip-rule=evenodd stroke=none d=M0 0H1Z fill={bg}"},
      {"unstroked dot", "<circle cx='16' cy='16' r='8' fill='@BG'/>",
       "circle stroke=none cx=16 cy=16 r=8 fill={bg}"},
      {"the pen in another order",
       "<circle cx='64' cy='64' r='64' stroke='@BG' stroke-width='@SW' fill='@FG'/>",
       "circle cx=64 cy=64 r=64 vector-effect=non-scaling-stroke"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(converted(c.svg)), c.expected) << c.what;
}

TEST(ConvertElement, RefusesWhatTheGroupCannotDraw) {
  struct Case {
    SourceElement element;
    const char* error;
  };
  const std::vector<Case> cases{
      {{"ellipse", {{"rx", "1"}}}, "element <ellipse> is not drawn by the renderer"},
      {{"path", {{"d", "M0 0"}, {"stroke", "red"}}}, "<path> stroke='red': a colour of its own"},
      {{"path", {{"d", "M0 0"}, {"fill", "#fff"}}}, "<path> fill='#fff': a colour of its own"},
      {{"path", {{"d", "M0 0"}, {"stroke-width", "2"}}},
       "<path> stroke-width='2': a pen other than the group's"},
      {{"line", {{"x2", "1"}, {"stroke-linecap", "round"}}},
       "<line> stroke-linecap='round': a pen other than the group's"},
      {{"line", {{"x2", "1"}, {"transform", "@TR"}}}, "<line> transform='@TR': an unknown marker"},
      {{"rect", {{"width", "1"}, {"opacity", "0.5"}}},
       "<rect> opacity='0.5': not an attribute of the glyph table"},
      {{"circle", {{"r", "1"}, {"r", "2"}}}, "<circle> r='2': given twice"},
  };
  for (const Case& c : cases) {
    auto element = convert_element(c.element);
    ASSERT_FALSE(element) << c.error;
    EXPECT_EQ(element.error(), c.error);
  }
}

TEST(ParseSymbol, ReadsEmptyElementsWithQuotedAttributes) {
  const auto elements =
      parse_symbol(R"(<g transform='@TR'><circle cx='1' cy="2"  r='3'/><rect width='4' /></g>)");
  ASSERT_TRUE(elements) << elements.error();
  const std::vector<SourceElement> expected{
      {"circle", {{"cx", "1"}, {"cy", "2"}, {"r", "3"}}},
      {"rect", {{"width", "4"}}},
  };
  EXPECT_EQ(*elements, expected);

  for (const char* bad : {
           "<circle r='1'/>",                                         // no cell group
           "<g transform='@TR'></g>",                                 // nothing drawn
           "<g transform='@TR'>x<circle r='1'/></g>",                 // text between elements
           "<g transform='@TR'><circle r='1'></circle></g>",          // not an empty element
           "<g transform='@TR'><circle r='1'</g>",                    // not closed
           "<g transform='@TR'><circle r=1/></g>",                    // value not quoted
           "<g transform='@TR'><circle r='1'cx='2'/></g>",            // attributes not apart
           "<g transform='@TR'><path d='M0 0' fill='a&amp;b'/></g>",  // an entity
           "<g transform='@TR'><circle r='1/></g>",                   // unterminated value
       }) {
    EXPECT_FALSE(parse_symbol(bad)) << bad;
  }
}

// A module of the package's shape: code around two symbol tables, one key quoted as a reserved
// word must be.
constexpr std::string_view kModule = R"js('use strict';
var helper = { value: true };
var index$1 = {
  zod: "<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG' stroke='@BG' stroke-width='@SW'/></g>",
  "for": "<g transform='@TR'><circle cx='64' cy='64' r='64' stroke='@BG' stroke-width='@SW' fill='@FG'/><path d='M0 0L1 1' stroke='@BG' fill='none' stroke-width='@SW'/></g>"
};
var index = {
  "for": "<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG'/></g>",
  zod: "<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG' stroke='@BG' stroke-width='@SW'/></g>",
};
function draw(x) { if (x) { return {a: 1}; } }
)js";

TEST(ConvertGlyphData, TakesTheBaseShapeFromItsOwnTableAndTheRestFromTheFullOne) {
  const auto rows = convert_glyph_data(kModule);
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].key, "for");
  ASSERT_EQ((*rows)[0].elements.size(), 2u);
  EXPECT_EQ(describe((*rows)[0].elements[0]), "circle cx=64 cy=64 r=64 stroke=none");
  EXPECT_EQ(describe((*rows)[0].elements[1]),
            "path d=M0 0L1 1 vector-effect=non-scaling-stroke fill=none");
  EXPECT_EQ((*rows)[1].key, "zod");
  ASSERT_EQ((*rows)[1].elements.size(), 1u);
  EXPECT_EQ(describe((*rows)[1].elements[0]),
            "circle cx=64 cy=64 r=64 vector-effect=non-scaling-stroke");
}

TEST(ConvertGlyphData, RefusesDataItCannotReadWhole) {
  const std::string module(kModule);
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string text = module;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {"one table", module.substr(0, module.find("var index =")),
       "expected a full and a base-shape symbol table, found 1"},
      {"keys differ",
       with("\"for\": \"<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG'/>",
            "\"fox\": \"<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG'/>"),
       "the two symbol tables have different syllables"},
      {"two one-element tables",
       with("<path d='M0 0L1 1' stroke='@BG' fill='none' stroke-width='@SW'/>", ""),
       "cannot tell the base-shape table from the full table"},
      {"a syllable twice",
       with("\"for\": \"<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG'/>",
            "zod: \"<g transform='@TR'><circle cx='64' cy='64' r='64' fill='@FG'/>"),
       "zod: given twice"},
      {"an element the group cannot draw",
       with("fill='@FG'/></g>\",\n  zod", "fill='red'/></g>\",\n  zod"),
       "for: <circle> fill='red': a colour of its own"},
  };
  for (const Case& c : cases) {
    const auto rows = convert_glyph_data(c.text);
    ASSERT_FALSE(rows) << c.what;
    EXPECT_EQ(rows.error(), c.error) << c.what;
  }
  for (const char* broken : {"\\u0041", "\"  ,", "\n"}) {
    const std::string text = with("<path d='M0 0L1 1'", std::string("<path d='M0 0L1 1") + broken);
    EXPECT_FALSE(convert_glyph_data(text)) << broken;
  }
}

TEST(GlyphTableSource, WritesSharedRunsOnce) {
  const Element ring{
      "circle",
      {{"cx", GlyphValueKind::Literal, "32"}, {"stroke", GlyphValueKind::Foreground, {}}}};
  const std::vector<Row> rows{
      {"bin", {{"rect", {{"d", GlyphValueKind::Literal, "a\"b\\c"}}}, ring}},
      {"zod", {ring, {"path", {{"fill", GlyphValueKind::Background, {}}}}}},
  };
  EXPECT_EQ(
      glyph_table_source(rows),
      "// Generated by sigil/tools/convert_glyphs from the glyph data of the @urbit/sigil-js\n"
      "// package pinned in web/sigil/. Do not edit: build the sigil_glyph_table target.\n"
      "// clang-format off\n\n"
      "constexpr GlyphAttribute kAttributes[] = {\n"
      "    {\"d\", lit(\"a\\\"b\\\\c\")},\n"
      "    {\"cx\", lit(\"32\")},\n"
      "    {\"stroke\", kForeground},\n"
      "    {\"fill\", kBackground},\n"
      "};\n\n"
      "constexpr GlyphElement kElements[] = {\n"
      "    {\"rect\", {kAttributes + 0, 1}},\n"
      "    {\"circle\", {kAttributes + 1, 2}},\n"
      "    {\"circle\", {kAttributes + 1, 2}},\n"
      "    {\"path\", {kAttributes + 3, 1}},\n"
      "};\n\n"
      "constexpr GlyphEntry kEntries[] = {\n"
      "    {\"bin\", {kElements + 0, 2}},\n"
      "    {\"zod\", {kElements + 2, 2}},\n"
      "};\n");
}

}  // namespace
}  // namespace zorvek::sigil::convert

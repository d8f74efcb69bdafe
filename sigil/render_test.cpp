/*
 * Compares whole SVG documents and error texts with strings put together here. The constants and
 * the helpers ring, nec, cell and svg build the expected text from literal markup, so a change in
 * attribute order, number format or escaping shows up as a mismatch. The tests start with
 * sigil_svg, its refusals and its padding, then compare render_sigil_command with it and run the
 * command over the glyph table. The last fixture renders under a locale whose decimal separator is
 * a comma.
 */
#include "sigil/render.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "sigil/glyph.hpp"

namespace zorvek::sigil {
namespace {

// The five symbols whose drawings are fixed, as the renderer writes them in white on black.
const std::string kZod = R"(<circle cx="64" cy="64" r="64" vector-effect="non-scaling-stroke"/>)";
// Like zod, bin has a single element, so its text is the same with `icon` on and off.
const std::string kBin = R"(<rect width="128" height="128" vector-effect="non-scaling-stroke"/>)";
// The base shapes stand apart from the complete glyphs because only the first element is drawn
// when `icon` is off.
const std::string kFesBase =
    R"(<path d="M128 0C57.3075 8.42999e-07 -8.42999e-07 57.3075 0 128H128V0Z" vector-effect="non-scaling-stroke"/>)";
const std::string kFes =
    kFesBase + R"(<path d="M32 0L32 128" vector-effect="non-scaling-stroke" fill="none"/>)";
const std::string kNecBase =
    R"(<path d="M128 128C128 57.3076 70.6925 6.18013e-06 1.11901e-05 0L0 128L128 128Z" vector-effect="non-scaling-stroke"/>)";
// The literal stroke of none overrides the one inherited from the group, so this circle has no
// outline.
const std::string kSunBase = R"(<circle cx="64" cy="64" r="64" stroke="none"/>)";

// Two circles on one centre. The outer one sets only its stroke, to the foreground, and the inner
// one only its fill, to the background; the other colour of each is inherited from the enclosing
// group.
std::string ring(int x, int y, std::string_view fg = "white", std::string_view bg = "black") {
  return fmt::format(
      R"(<circle cx="{0}" cy="{1}" r="11.5" vector-effect="non-scaling-stroke" stroke="{2}"/>)"
      R"(<circle cx="{0}" cy="{1}" r="9" fill="{3}" vector-effect="non-scaling-stroke"/>)",
      x, y, fg, bg);
}

// The order is that of the elements in the glyph: base, rings, line. The colours are inserted as
// they are, so a caller testing special characters passes the entities already written out.
std::string nec(std::string_view fg = "white", std::string_view bg = "black") {
  return kNecBase + ring(32, 32, fg, bg) + ring(96, 96, fg, bg) +
         R"(<path d="M64 0L64 128" vector-effect="non-scaling-stroke" fill="none"/>)";
}

// Constants at namespace scope in one file are initialised in the order of their definitions, so
// kSunBase has to stay above this line.
const std::string kSun = kSunBase + ring(80, 80) + ring(80, 48) + ring(48, 48) + ring(48, 80);

// An empty transform still gives the attribute, with nothing between its quotes, as the renderer
// writes it for the first cell.
std::string cell(std::string_view transform, std::string_view content) {
  return fmt::format(R"(<g transform="{}">{}</g>)", transform, content);
}

// The size is taken as text because it is repeated in four places: twice in the style, then as
// width and as height. `bg` goes to both the square's fill and the group's stroke. As in nec,
// nothing is escaped here.
std::string svg(std::string_view size, std::string_view transform, std::string_view stroke_width,
                std::string_view body, std::string_view fg = "white",
                std::string_view bg = "black") {
  return fmt::format(
      R"(<svg style="display: block; width: {0}px; height: {0}px;" width="{0}" height="{0}" )"
      R"(viewBox="0 0 128 128" version="1.1" xmlns="http://www.w3.org/2000/svg">)"
      R"(<rect fill="{4}" width="128" height="128"/>)"
      R"(<g transform="{1}" stroke-width="{2}" stroke-linecap="square" fill="{3}" stroke="{4}">)"
      R"({5}</g></svg>)",
      size, transform, stroke_width, fg, bg, body);
}

// The colours keep their defaults, which match the white and black that the helpers above assume.
SigilOptions options(std::uint32_t size, bool margin, bool icon) {
  return {.size = size, .margin = margin, .icon = icon};
}

// Body for a name that repeats zod, nec, bin, fes four times. The grid has four columns too, so
// each column shows one glyph from top to bottom.
std::string sixteen_cells() {
  const std::vector<std::string> glyphs{kZod, nec(), kBin, kFes};
  std::string body;
  for (int i = 0; i < 16; ++i) {
    const int column = i % 4;
    const int row = i / 4;
    // Index 0 has both offsets zero, so its transform is empty and not "translate(0 0)"; index 5
    // is column 1, row 1 and gives "translate(128 128)".
    body +=
        cell(i == 0 ? "" : fmt::format("translate({} {})", column * 128, row * 128), glyphs[i % 4]);
  }
  return body;
}

// `what` labels a failure, since several cases share the same name and differ only in their
// options.
struct RenderCase {
  const char* what;
  std::string patp;
  SigilOptions options;
  std::string expected;
};

// The first case spells out the complete document by hand, so a mistake shared by the svg and cell
// helpers and the renderer cannot go unnoticed; the later cases use the helpers.
TEST(SigilSvg, WritesTheExactDocument) {
  // Stroke widths without `icon` are size / 128 + 0.33: 72 gives 0.5625 + 0.33 = 0.8925. The long
  // tail at the largest size is the double itself: just above 2^25 neighbouring doubles lie about
  // 7.5e-9 apart, so 12 decimals show the nearest one to 33554432.3221875.
  const std::vector<RenderCase> cases{
      {"one symbol, defaults",
       "~zod",
       {},
       R"svg(<svg style="display: block; width: 128px; height: 128px;" width="128" height="128" viewBox="0 0 128 128" version="1.1" xmlns="http://www.w3.org/2000/svg"><rect fill="black" width="128" height="128"/><g transform="translate(38.4 38.4) scale(0.4)" stroke-width="1.33" stroke-linecap="square" fill="white" stroke="black"><g transform=""><circle cx="64" cy="64" r="64" vector-effect="non-scaling-stroke"/></g></g></svg>)svg"},
      {"one symbol without margin still writes its scale", "~zod", options(128, false, false),
       svg("128", "scale(1)", "1.33", cell("", kZod))},
      {"icon draws every element", "~nec", options(108, false, true),
       svg("108", "scale(1)", "0.8", cell("", nec()))},
      {"no icon draws only the base shape", "~nec", options(108, false, false),
       svg("108", "scale(1)", "1.17375", cell("", kNecBase))},
      {"two symbols fill the top half without margin", "~binzod", options(128, false, false),
       svg("128", "scale(0.5)", "1.33", cell("", kBin) + cell("translate(128 0)", kZod))},
      {"two symbols centred with margin", "~binzod", options(128, true, false),
       svg("128", "translate(12.8 38.4) scale(0.4)", "1.33",
           cell("", kBin) + cell("translate(128 0)", kZod))},
      {"four symbols", "~fesnec-sunbin", options(72, true, true),
       svg("72", "translate(12.8 12.8) scale(0.4)", "0.8",
           cell("", kFes) + cell("translate(128 0)", nec()) + cell("translate(0 128)", kSun) +
               cell("translate(128 128)", kBin))},
      {"three phonemes get one zod in front", "~necfes-bin", options(72, false, false),
       svg("72", "scale(0.5)", "0.8925",
           cell("", kZod) + cell("translate(128 0)", kNecBase) +
               cell("translate(0 128)", kFesBase) + cell("translate(128 128)", kBin))},
      {"eight symbols take the corners, then the centre", "~necfes-binsun-necbin",
       options(128, false, false),
       svg("128", "scale(0.25)", "1.33",
           cell("", kZod) + cell("translate(384 0)", kZod) + cell("translate(0 384)", kNecBase) +
               cell("translate(384 384)", kFesBase) + cell("translate(128 128)", kBin) +
               cell("translate(256 128)", kSunBase) + cell("translate(128 256)", kNecBase) +
               cell("translate(256 256)", kBin))},
      {"sixteen symbols with margin", "~zodnec-binfes-zodnec-binfes-zodnec-binfes-zodnec-binfes",
       options(128, true, true),
       svg("128", "translate(12.8 12.8) scale(0.2)", "0.8", sixteen_cells())},
      {"size 0", "~zod", options(0, true, false),
       svg("0", "translate(38.4 38.4) scale(0.4)", "0.33", cell("", kZod))},
      {"largest size", "~zod", options(4294967295u, true, false),
       svg("4294967295", "translate(38.4 38.4) scale(0.4)", "33554432.322187498212",
           cell("", kZod))},
      {"largest size with icon", "~zod", options(4294967295u, true, true),
       svg("4294967295", "translate(38.4 38.4) scale(0.4)", "0.8", cell("", kZod))},
      {"colours are escaped everywhere, the apostrophe kept",
       "~nec",
       {.foreground = R"(a"b&c<d>e'f)", .background = "<&>", .margin = false, .icon = true},
       svg("128", "scale(1)", "0.8", cell("", nec("a&quot;b&amp;c&lt;d&gt;e'f", "&lt;&amp;&gt;")),
           "a&quot;b&amp;c&lt;d&gt;e'f", "&lt;&amp;&gt;")},
      {"empty colours give empty values",
       "~nec",
       {.foreground = "", .background = "", .margin = false, .icon = true},
       svg("128", "scale(1)", "0.8", cell("", nec("", "")), "", "")},
  };
  for (const RenderCase& c : cases) {
    auto result = sigil_svg(c.patp, c.options);
    // The message, which reads result.error(), is built only when the check fails; stopping here
    // keeps the next line from reading a value that does not exist.
    ASSERT_TRUE(result) << c.what << ": " << display_text(result.error());
    EXPECT_EQ(*result, c.expected) << c.what;
  }
}

// A dash may fall inside a phoneme or stand doubled, because dashes are removed before the letters
// are counted and cut into threes.
TEST(SigilSvg, SeparatorsOnlySplitTheName) {
  const std::vector<std::pair<std::string, std::string>> same{
      {"~zo-d", "~zod"},
      {"~sampel--palnet", "~sampel-palnet"},
      {"~s-a-m-p-e-l-p-a-l-n-e-t", "~sampelpalnet"},
  };
  for (const auto& [odd, plain] : same) {
    auto a = sigil_svg(odd, {});
    auto b = sigil_svg(plain, {});
    ASSERT_TRUE(a && b) << odd;
    EXPECT_EQ(*a, *b) << odd;
  }
}

struct ErrorCase {
  std::string patp;
  std::string text;
};

TEST(SigilSvg, RefusesNamesWithTheFirstFaultFound) {
  // One phoneme more than the largest grid holds. "zzz" has no symbol either, so getting the count
  // error shows that the count is checked before any lookup.
  const std::string seventeen = "~" + std::string(17 * 3, 'z');
  // The expected text depends on the order of the checks, so names with two faults pin that order.
  // The literal with \xB6 is broken before the "d" because a hex escape takes in every hex digit
  // that follows it. The lone byte FF begins no UTF-8 sequence and is reported as U+FFFD, the
  // bytes EF BF BD.
  const std::vector<ErrorCase> cases{
      {"", "@p value is empty"},
      {"zod", "@p value must start with '~'"},
      {" ~zod", "@p value must start with '~'"},
      {"~", "@p value has an invalid separator"},
      {"~-zod", "@p value has an invalid separator"},
      {"~zod-", "@p value has an invalid separator"},
      {"~-", "@p value has an invalid separator"},
      // Separators are checked before the characters between them.
      {"~Zod-", "@p value has an invalid separator"},
      {"~zod ", "@p value contains invalid character ' '"},
      {"~Zod", "@p value contains invalid character 'Z'"},
      {"~zod~", "@p value contains invalid character '~'"},
      {"~z\xC3\xB6"
       "d",
       "@p value contains invalid character '\xC3\xB6'"},
      {"~zod\xF0\x9F\x98\x80", "@p value contains invalid character '\xF0\x9F\x98\x80'"},
      {"~zo\xFF", "@p value contains invalid character '\xEF\xBF\xBD'"},
      // Characters before length.
      {"~zo1", "@p value contains invalid character '1'"},
      {"~zo", "@p value must use 3-letter phonemes"},
      {"~zodn", "@p value must use 3-letter phonemes"},
      {"~zod-ne", "@p value must use 3-letter phonemes"},
      // Length before the table: unknown phonemes in a name too long are not looked up.
      {seventeen, "@p value resolves to unsupported symbol count 17"},
      {"~" + std::string(40 * 3, 'a'), "@p value resolves to unsupported symbol count 40"},
      {"~abc", "no sigil symbol is defined for phoneme 'abc'"},
      {"~dozabc", "no sigil symbol is defined for phoneme 'abc'"},
      {"~zzzabc", "no sigil symbol is defined for phoneme 'zzz'"},
      // Padding with zod never hides the leftmost unknown phoneme of the name.
      {"~zodzodabc", "no sigil symbol is defined for phoneme 'abc'"},
  };
  for (const ErrorCase& c : cases) {
    auto result = sigil_svg(c.patp, {});
    ASSERT_FALSE(result) << c.patp;
    EXPECT_EQ(display_text(result.error()), c.text) << c.patp;
  }
}

TEST(SigilSvg, NinePhonemesArePaddedToSixteen) {
  std::string name = "~";
  for (int i = 0; i < 9; ++i) name += "nec";
  std::string body;
  // 16 - 9 = 7 fillers take indices 0 to 6 and the name's own phonemes 7 to 15. Index 7, the first
  // nec, is column 3, row 1: "translate(384 128)".
  for (int i = 0; i < 16; ++i)
    body += cell(i == 0 ? "" : fmt::format("translate({} {})", i % 4 * 128, i / 4 * 128),
                 i < 7 ? kZod : kNecBase);
  // A std::expected equals a plain string only when it holds a value, so a refused name fails this
  // check as well.
  EXPECT_EQ(sigil_svg(name, options(128, false, false)), svg("128", "scale(0.25)", "1.33", body));
}

TEST(SigilError, DisplayTexts) {
  // The meaning of the two numbers depends on the kind: 4 and 7 are the count and the index for
  // SymbolIndexOutOfRange, while UnsupportedSymbolCount shows only the first.
  const std::vector<std::pair<SigilError, std::string>> cases{
      {{SigilErrorKind::EmptyName, {}, 0, 0}, "@p value is empty"},
      {{SigilErrorKind::MissingTilde, {}, 0, 0}, "@p value must start with '~'"},
      {{SigilErrorKind::InvalidCharacter, "Z", 0, 0}, "@p value contains invalid character 'Z'"},
      {{SigilErrorKind::BadPhonemeLength, {}, 0, 0}, "@p value must use 3-letter phonemes"},
      {{SigilErrorKind::InvalidSeparator, {}, 0, 0}, "@p value has an invalid separator"},
      {{SigilErrorKind::SymbolIndexOutOfRange, {}, 4, 7},
       "symbol index 7 is out of range for symbol count 4"},
      {{SigilErrorKind::UnsupportedSymbolCount, {}, 17, 0},
       "@p value resolves to unsupported symbol count 17"},
      {{SigilErrorKind::UnknownPhoneme, "abc", 0, 0},
       "no sigil symbol is defined for phoneme 'abc'"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(display_text(error), text);
}

// The renderer's own answer in the command's form.
std::expected<std::string, std::string> expected_svg(std::string_view patp,
                                                     const SigilOptions& options) {
  auto svg = sigil_svg(patp, options);
  // The error is turned into its text so that both sides of a comparison have the same type and
  // can be compared whole, value or error.
  if (!svg) return std::unexpected(display_text(svg.error()));
  return *svg;
}

TEST(RenderSigilCommand, StartsFromTheDefaultsAndReplacesWhatIsGiven) {
  // With no option given, the result must match a default-constructed SigilOptions.
  EXPECT_EQ(render_sigil_command("~nec", {}, {}, {}, {}, {}), expected_svg("~nec", {}));
  // Each value differs from its default, so an argument that was ignored would change the
  // document.
  const SigilOptions given{
      .foreground = "red", .background = "blue", .size = 108, .margin = false, .icon = true};
  EXPECT_EQ(render_sigil_command("~nec", true, 108u, "red", "blue", false),
            expected_svg("~nec", given));
  // One option at a time, so a swapped pair of arguments cannot pass.
  EXPECT_EQ(render_sigil_command("~nec", true, {}, {}, {}, {}),
            expected_svg("~nec", {.icon = true}));
  // Zero is a given size, not an absent one, and has to replace 128.
  EXPECT_EQ(render_sigil_command("~nec", {}, 0u, {}, {}, {}), expected_svg("~nec", {.size = 0}));
  EXPECT_EQ(render_sigil_command("~nec", {}, {}, "red", {}, {}),
            expected_svg("~nec", {.foreground = "red"}));
  // The same red as in the foreground check above; only the argument's position tells the two
  // calls apart.
  EXPECT_EQ(render_sigil_command("~nec", {}, {}, {}, "red", {}),
            expected_svg("~nec", {.background = "red"}));
  EXPECT_EQ(render_sigil_command("~nec", {}, {}, {}, {}, false),
            expected_svg("~nec", {.margin = false}));
}

TEST(RenderSigilCommand, FailsWithTheDisplayTextAlone) {
  EXPECT_EQ(render_sigil_command("~abc", {}, {}, {}, {}, {}),
            std::unexpected(std::string("no sigil symbol is defined for phoneme 'abc'")));
  // The options given along with the empty name must not alter or add to the text.
  EXPECT_EQ(render_sigil_command("", true, 72u, {}, {}, false),
            std::unexpected(std::string("@p value is empty")));
}

// A glyph element as it must come out of the renderer, the markers resolved to the colours.
std::string written(const GlyphElement& e, std::string_view fg, std::string_view bg) {
  std::string out = "<" + std::string(e.name);
  for (const GlyphAttribute& a : e.attributes) {
    std::string_view value = a.value.literal;
    if (a.value.kind == GlyphValueKind::Foreground) value = fg;
    if (a.value.kind == GlyphValueKind::Background) value = bg;
    // Nothing is escaped here while the renderer does escape, so a value with one of these
    // characters would make the later comparison fail for a reason unrelated to the glyph.
    EXPECT_EQ(value.find_first_of("&<>\""), std::string_view::npos) << value;
    out += fmt::format(R"( {}="{}")", a.name, value);
  }
  return out + "/>";
}

TEST(RenderSigilCommand, DrawsEverySyllablesGlyphWithIconAndItsBaseShapeWithout) {
  // The colours tell the two markers apart from each other and from the group's own.
  const std::string fg = "#f0a000";
  const std::string bg = "#002040";
  // Without this check an empty or shortened table would let the loop below pass with little or
  // nothing tested.
  ASSERT_EQ(glyph_entries().size(), 512u);
  for (const GlyphEntry& entry : glyph_entries()) {
    // One phoneme makes one symbol, so without margin the expected document has a single cell
    // under "scale(1)".
    const std::string patp = "~" + std::string(entry.key);
    std::string every;
    for (const GlyphElement& e : entry.glyph) every += written(e, fg, bg);
    // The first element is the one the renderer keeps when `icon` is off; front() needs the glyph
    // to have one.
    const std::string base = written(entry.glyph.front(), fg, bg);
    // As the ship card asks: 108 px, no margin.
    const auto icon = render_sigil_command(patp, true, 108u, fg, bg, false);
    const auto plain = render_sigil_command(patp, false, 108u, fg, bg, false);
    ASSERT_TRUE(icon && plain) << patp;
    EXPECT_EQ(*icon, svg("108", "scale(1)", "0.8", cell("", every), fg, bg)) << patp;
    // Only the element list and the stroke width differ from the icon form: 108 / 128 + 0.33 =
    // 1.17375 in place of the fixed 0.8.
    EXPECT_EQ(*plain, svg("108", "scale(1)", "1.17375", cell("", base), fg, bg)) << patp;
  }
}

// The window's toolkit sets the process locale from the user's environment; a comma decimal
// separator must not reach the SVG numbers.
class CommaLocale : public ::testing::Test {
 protected:
  struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };

  // The C library and the C++ library each have a global locale, and number formatting may use
  // either. The C one is changed only if a suitable locale is installed; the C++ one gets the
  // facet above in both branches.
  void SetUp() override {
    // A null name only asks for the current setting. The answer is copied because later setlocale
    // calls may overwrite the returned text.
    saved_c_ = std::setlocale(LC_ALL, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "nl_NL.UTF-8",
                             "German_Germany.1252", "de-DE"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        // An accepted name is not proof of a comma, so the separator in force is read back and the
        // search goes on if it is something else.
        c_comma_ = *std::localeconv()->decimal_point == ',';
        if (c_comma_) break;
      }
    }
    // The loop may have left a locale set that was accepted but has no comma; this puts the
    // original back.
    if (!c_comma_) std::setlocale(LC_ALL, saved_c_.c_str());
    try {
      // The std::locale constructor throws when the name is unknown, and the classic locale then
      // serves as the base. The new locale owns the facet, so there is no delete. global() returns
      // the previous locale, which is kept for TearDown.
      saved_ = std::locale::global(std::locale(std::locale("C.UTF-8"), new CommaNumpunct));
    } catch (const std::runtime_error&) {
      saved_ = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    }
  }
  // Both settings hold for the whole process and would leak into later tests. The C locale is
  // restored last because std::locale::global also sets it when the restored locale has a name.
  void TearDown() override {
    std::locale::global(saved_);
    std::setlocale(LC_ALL, saved_c_.c_str());
  }

  std::string saved_c_;
  std::locale saved_;
  // True only after a C locale with a comma has been set and checked.
  bool c_comma_ = false;
};

TEST_F(CommaLocale, NumbersKeepTheirPoint) {
  // Confirms that the fixture took effect; with a point still in force the comparisons below would
  // prove nothing.
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
  // A missing C locale does not fail or skip the test: the C++ part still runs, and the property
  // notes the reduced coverage in the test report.
  if (!c_comma_)
    RecordProperty("c_locale", "no comma locale installed; C library locale unchanged");
  // This stroke width has eight digits before the point and twelve after, so both a decimal comma
  // and digit grouping would show.
  auto one = sigil_svg("~zod", options(4294967295u, true, false));
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, svg("4294967295", "translate(38.4 38.4) scale(0.4)", "33554432.322187498212",
                      cell("", kZod)));
  // Two symbols give a translation whose x and y differ, both with a fraction, next to a different
  // stroke width.
  auto two = sigil_svg("~binzod", options(108, true, false));
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, svg("108", "translate(12.8 38.4) scale(0.4)", "1.17375",
                      cell("", kBin) + cell("translate(128 0)", kZod)));
}

}  // namespace
}  // namespace zorvek::sigil

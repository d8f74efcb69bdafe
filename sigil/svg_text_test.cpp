/*
 * Pins the exact text the SVG helpers produce, since they return strings that are compared byte
 * for byte. The tests go from number formatting through element writing to transforms, whose
 * expected texts rely on the number rules checked first.
 */
#include "sigil/internal/svg_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zorvek::sigil::internal {
namespace {

TEST(FormatNumber, FixedTwelveDecimalsWithoutTrailingZeros) {
  // The cases around 1 sit on either side of half a unit in the twelfth decimal: 1.0000000000006
  // rounds up and 1.0000000000004 falls back to "1". Near 33554432 neighbouring doubles are about
  // 7.5e-9 apart, so twelve decimals show the stored value and not the digits typed here. 100 and
  // 1e20 guard the zeros before the point.
  const std::vector<std::pair<double, std::string>> cases{
      {1.33, "1.33"},
      {384, "384"},
      {0.25, "0.25"},
      {0, "0"},
      {-0.0, "0"},
      {-0.0000000000001, "0"},
      {0.0000000000001, "0"},
      {12.799999999999997, "12.8"},
      {1.0000000000006, "1.000000000001"},
      {1.0000000000004, "1"},
      {-2.5, "-2.5"},
      {100, "100"},
      {1e20, "100000000000000000000"},
      {33554432.3221875, "33554432.322187498212"},
      {0.8925, "0.8925"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_number(value), text) << text;
  // The largest double has 309 integer digits and still fits.
  EXPECT_EQ(format_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(ElementHead, EscapesValuesButNotNames) {
  // The name "x<y" is no valid XML; it is here to show that names are copied unchanged, which
  // leaves valid names to the caller.
  const std::vector<SvgAttribute> attributes{
      {"fill", R"(a"b&c<d>e'f)"}, {"empty", ""}, {"x<y", "1"}};
  EXPECT_EQ(element_head("g", attributes),
            R"(g fill="a&quot;b&amp;c&lt;d&gt;e'f" empty="" x<y="1")");
  EXPECT_EQ(element_head("g", {}), "g");
  // Starts non-empty to show that the function appends and keeps what was there.
  std::string out = "x";
  append_empty_element(out, "rect", attributes);
  EXPECT_EQ(out, R"(x<rect fill="a&quot;b&amp;c&lt;d&gt;e'f" empty="" x<y="1"/>)");
  // Content is already SVG and is copied as it stands.
  EXPECT_EQ(write_element("g", std::vector<SvgAttribute>{{"transform", ""}}, "<a/>&"),
            R"(<g transform=""><a/>&</g>)");
}

TEST(SymbolTransform, TranslationOnlyWhenItMovesScaleWheneverGiven) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::optional<Translation> translation;
    std::optional<double> scale;
    std::string text;
  };
  // A zero translation vanishes but a scale of 1 stays. The NaN case holds only while the code
  // compares with != 0; a check such as "greater or less than 0" would drop it.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, ""},
      {Translation{0, 0}, std::nullopt, ""},
      {Translation{-0.0, 0}, std::nullopt, ""},
      {Translation{384, 0}, std::nullopt, "translate(384 0)"},
      {Translation{0, 384}, std::nullopt, "translate(0 384)"},
      {Translation{nan, 0}, std::nullopt, "translate(nan 0)"},
      {std::nullopt, 1.0, "scale(1)"},
      {Translation{0, 0}, 0.25, "scale(0.25)"},
      {Translation{38.4, 38.4}, 0.4, "translate(38.4 38.4) scale(0.4)"},
      {Translation{12.799999999999997, 38.4}, 0.4, "translate(12.8 38.4) scale(0.4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(symbol_transform(c.translation, c.scale), c.text) << c.text;
}

}  // namespace
}  // namespace zorvek::sigil::internal

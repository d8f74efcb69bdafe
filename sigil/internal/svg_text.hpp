// Text routines of the sigil renderer. Every number and attribute of a sigil goes through them,
// so the SVG text is the same whatever locale the process runs under.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::sigil::internal {

struct SvgAttribute {
  std::string_view name;
  std::string_view value;
};

struct Translation {
  double x = 0;
  double y = 0;
};

// Fixed notation, 12 decimals rounded to nearest, trailing zeros and a bare '.' removed, "-0"
// written as "0". Never depends on the locale.
[[nodiscard]] std::string format_number(double value);

// The element name, then ` name="value"` for each attribute in order, with &, <, > and the
// double quote of each value written as entities.
void append_element_head(std::string& out, std::string_view name,
                         std::span<const SvgAttribute> attributes);
[[nodiscard]] std::string element_head(std::string_view name,
                                       std::span<const SvgAttribute> attributes);

// "<head/>": an element without content.
void append_empty_element(std::string& out, std::string_view name,
                          std::span<const SvgAttribute> attributes);

// "<head>content</name>", the content copied unchanged.
[[nodiscard]] std::string write_element(std::string_view name,
                                        std::span<const SvgAttribute> attributes,
                                        std::string_view content);

// "translate(x y)" when a translation is given and not both of its numbers are zero (NaN is not
// zero), then "scale(s)" when a scale is given, joined by one blank; possibly empty.
[[nodiscard]] std::string symbol_transform(std::optional<Translation> translation,
                                           std::optional<double> scale);

}  // namespace zorvek::sigil::internal

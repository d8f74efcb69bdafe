/*
 * Builds SVG markup as plain strings. The element writers share append_element_head, which escapes
 * attribute values but copies names as given, and they differ only in the brackets and content
 * around it. symbol_transform makes the text of a transform value, passing its numbers through
 * format_number so that equal values are always spelled alike.
 */
#include "sigil/internal/svg_text.hpp"

#include <array>
#include <charconv>

namespace zorvek::sigil::internal {

std::string format_number(double value) {
  // Fixed notation of the largest double needs 309 integer digits.
  std::array<char, 400> buffer{};
  // A sign, 309 digits, the point and 12 decimals come to 323 characters, so the buffer cannot run
  // out and the error code is not looked at.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 12);
  std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
  // Finite values have a point here, and trimming stops at it: 100 goes from "100.000000000000" to
  // "100." to "100", keeping its own zeros.
  if (text.find('.') != std::string_view::npos) {
    while (text.ends_with('0')) text.remove_suffix(1);
    if (text.ends_with('.')) text.remove_suffix(1);
  }
  // Compared after trimming, so that small negatives are caught too: -1e-13 rounds to
  // "-0.000000000000", which is "-0" by now.
  if (text == "-0") return "0";
  return std::string(text);
}

namespace {

// Values stand between double quotes, so an apostrophe may pass through. Text that is already
// escaped is escaped again: "&amp;" becomes "&amp;amp;".
void append_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

void append_element_head(std::string& out, std::string_view name,
                         std::span<const SvgAttribute> attributes) {
  out += name;
  for (const SvgAttribute& attribute : attributes) {
    out += ' ';
    out += attribute.name;
    out += "=\"";
    append_escaped(out, attribute.value);
    out += '"';
  }
}

std::string element_head(std::string_view name, std::span<const SvgAttribute> attributes) {
  std::string out;
  append_element_head(out, name, attributes);
  return out;
}

void append_empty_element(std::string& out, std::string_view name,
                          std::span<const SvgAttribute> attributes) {
  out += '<';
  append_element_head(out, name, attributes);
  out += "/>";
}

std::string write_element(std::string_view name, std::span<const SvgAttribute> attributes,
                          std::string_view content) {
  std::string out = "<";
  append_element_head(out, name, attributes);
  out += '>';
  out += content;
  out += "</";
  out += name;
  out += '>';
  return out;
}

std::string symbol_transform(std::optional<Translation> translation, std::optional<double> scale) {
  std::string out;
  // The test is on the unrounded value, so 1e-13 still writes "translate(0 0)". NaN differs from 0
  // and is written, while -0.0 equals 0 and is left out.
  if (translation && (translation->x != 0 || translation->y != 0)) {
    out += "translate(";
    out += format_number(translation->x);
    out += ' ';
    out += format_number(translation->y);
    out += ')';
  }
  // SVG applies the rightmost transform first, so the translation is not scaled: with
  // "translate(38.4 38.4) scale(0.4)", x = 10 lands at 4 + 38.4 = 42.4.
  if (scale) {
    if (!out.empty()) out += ' ';
    out += "scale(";
    out += format_number(*scale);
    out += ')';
  }
  return out;
}

}  // namespace zorvek::sigil::internal

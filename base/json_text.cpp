/*
 * Turns a JSON value into text without white space by walking it recursively and appending to one
 * string. Floats take a path of their own, while the other scalars and the object keys go through
 * the library's `dump`.
 */
#include "base/json_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace zorvek::base {

namespace {

using Json = nlohmann::ordered_json;

void append_scalar(std::string& out, const Json& value) {
  // The `replace` handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_float(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";  // what JSON writers give for values JSON cannot hold
    return;
  }
  // The shortest form of a double needs at most 24 characters, so 32 are enough and the result's
  // error code needs no check.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  const std::string_view digits(text, static_cast<std::size_t>(written.ptr - text));
  out += digits;
  // Keep the value a float on the way back, as nlohmann writes 100.0 rather than 100.
  if (digits.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Recurses once per nesting level, so stack use grows with the value's depth.
void append(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      // Visits the stored pairs in order, so a repeated key is written each time it occurs.
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        // Wrapping the key as a JSON string gives it quotes and escapes.
        append_scalar(out, Json(key));
        out += ':';
        append(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::number_float:
      append_float(out, value.get<double>());
      return;
    default:
      append_scalar(out, value);
  }
}

}  // namespace

std::string compact_json(const nlohmann::ordered_json& value) {
  std::string out;
  append(out, value);
  return out;
}

}  // namespace zorvek::base

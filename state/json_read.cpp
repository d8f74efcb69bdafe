/*
 * Turns parsed JSON values into typed results, or into a text that says why a value was refused.
 * Each reader checks the JSON type first and then, for integers, the range, and hands the outcome
 * back through `std::expected`. The refusal texts all take their description of the value from
 * `describe_unexpected`, which relies on the quoting and float helpers at the top. The key lookups
 * walk an object's entries in stored order, so they also see keys that occur more than once.
 */
#include "state/json_read.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "base/text.hpp"

namespace zorvek::state {

namespace {

// The form in which the Rust-style reader quotes a text: its debug escape.
std::string debug_quoted(std::string_view text) {
  // Works character by character, not byte by byte, so text outside ASCII stays readable. On a
  // decoded character the loop depends on `decode_one` having moved `pos`, since nothing else on
  // that path does.
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = base::decode_one(text, pos);
    if (!c) {
      // Bytes that do not decode become this literal escape, and stepping `pos` by hand keeps the
      // loop from stalling on them.
      out += "\\u{fffd}";
      ++pos;
      continue;
    }
    switch (*c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (*c < 0x20 || (*c >= 0x7f && *c < 0xa0)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*c));
        } else {
          base::append_utf8(out, *c);
        }
    }
  }
  out += '"';
  return out;
}

std::string float_text(double value) {
  // NaN is the one value that differs from itself. It and the infinities are handled before the
  // digits are formed.
  if (value != value) return "NaN";
  if (value == std::numeric_limits<double>::infinity()) return "inf";
  if (value == -std::numeric_limits<double>::infinity()) return "-inf";
  // Fixed notation can be long: 1e308 needs 309 digits, which still fits. Should the conversion
  // fail, fmt's own form is used.
  std::array<char, 512> buffer{};
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer.data(), end) : fmt::format("{}", value);
  // A whole number comes out without a point, so 1e3 gives "1000" and then "1000.0". Without this
  // a refused float would read like an integer.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Separates a wrong range from a wrong type. For u8, 256 and -1 are both integers and give
// "invalid value", while 1.5 or a string gives "invalid type". The unsigned test has to come first
// because `is_number_integer` is true for unsigned numbers too.
template <typename T>
Read<T> read_unsigned(const Json& value, std::string_view name) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(value, name));
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) return std::unexpected(invalid_value(value, name));
  return std::unexpected(invalid_type(value, name));
}

}  // namespace

std::size_t key_count(const Json& value, std::string_view key) {
  if (!value.is_object()) return 0;
  std::size_t count = 0;
  // Going through the underlying container visits every stored entry, where a lookup by key would
  // stop at one.
  for (const auto& item : value.get_ref<const Json::object_t&>()) {
    if (item.first == key) ++count;
  }
  return count;
}

// The pointer leads into `value` itself, so it is good only while that value lives and is not
// changed. When a key repeats, the entry stored first wins.
const Json* find_key(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  for (const auto& item : value.get_ref<const Json::object_t&>()) {
    if (item.first == key) return &item.second;
  }
  return nullptr;
}

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    // Signed and unsigned numbers are fetched separately so that values above the int64 maximum
    // print correctly.
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + debug_quoted(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

// Meant for a value of the wrong JSON kind; `invalid_value` is for an integer of the right kind
// that the field cannot hold.
std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected);
}

std::string invalid_value(const Json& value, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_unexpected(value), expected);
}

std::string missing_field(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

Read<std::string> read_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Nothing is converted: 0, 1 and "true" are refused.
Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

Read<std::uint8_t> read_u8(const Json& value) {
  return read_unsigned<std::uint8_t>(value, "u8");
}
Read<std::uint16_t> read_u16(const Json& value) {
  return read_unsigned<std::uint16_t>(value, "u16");
}
Read<std::uint32_t> read_u32(const Json& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}
Read<std::uint64_t> read_u64(const Json& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

// The parser stores negative integers as signed and the others as unsigned. The signed ones fit as
// they are, and the unsigned ones need an upper check.
Read<std::int64_t> read_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    // The limit is widened to unsigned so both sides compare in one type. 9223372036854775807
    // passes and 9223372036854775808 is refused, before the cast could change its sign.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::unexpected(invalid_value(value, "i64"));
    }
    return static_cast<std::int64_t>(n);
  }
  return std::unexpected(invalid_type(value, "i64"));
}

}  // namespace zorvek::state

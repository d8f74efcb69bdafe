// Strict reading of JSON values into typed fields, with the JSON reader's own mismatch texts.
//
// The page, the ships file and the schedules file are read with the same rules: a value of
// another type, an integer outside its width, a negative integer for an unsigned field and any
// number written with a fraction or an exponent are refused with texts such as
//   invalid type: string "x", expected u32
//   invalid value: integer `256`, expected u8
//   invalid type: floating point `108.5`, expected u32
// so the page sees the same wording whichever field it got wrong.
//
// `parse_json_keeping_duplicates` keeps a key that an object repeats (a plain parse would keep
// only one of them), so a reader can refuse "duplicate field `{}`".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_parse.hpp"
#include "state/app_handle.hpp"

namespace zorvek::state {

template <typename T>
using Read = std::expected<T, std::string>;

// Parses one JSON text, keeping repeated keys, nested at most `base::kMaxJsonDepth` deep (see
// base/json_parse.hpp).
using base::parse_json_keeping_duplicates;

// How often `key` occurs in the object `value` (0 for a value that is not an object).
[[nodiscard]] std::size_t key_count(const Json& value, std::string_view key);
// The first value of `key`, or nullptr.
[[nodiscard]] const Json* find_key(const Json& value, std::string_view key);

// "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence",
// "map".
[[nodiscard]] std::string describe_unexpected(const Json& value);
[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);
[[nodiscard]] std::string invalid_value(const Json& value, std::string_view expected);
[[nodiscard]] std::string missing_field(std::string_view key);
[[nodiscard]] std::string duplicate_field(std::string_view key);
// "invalid length {}, expected {}".
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);

[[nodiscard]] Read<std::string> read_string(const Json& value);
[[nodiscard]] Read<bool> read_bool(const Json& value);
[[nodiscard]] Read<std::uint8_t> read_u8(const Json& value);
[[nodiscard]] Read<std::uint16_t> read_u16(const Json& value);
[[nodiscard]] Read<std::uint32_t> read_u32(const Json& value);
[[nodiscard]] Read<std::uint64_t> read_u64(const Json& value);
[[nodiscard]] Read<std::int64_t> read_i64(const Json& value);

// null gives nothing; anything else is read with `reader`.
template <typename T, typename Reader>
[[nodiscard]] Read<std::optional<T>> read_optional(const Json& value, Reader reader) {
  if (value.is_null()) return std::optional<T>();
  auto inner = reader(value);
  if (!inner) return std::unexpected(inner.error());
  return std::optional<T>(std::move(*inner));
}

// Stores a read value in a record's field, or passes the read's error on.
template <typename T>
[[nodiscard]] std::expected<void, std::string> assign(T& field, Read<T> value) {
  if (!value) return std::unexpected(value.error());
  field = std::move(*value);
  return {};
}

// An optional field as records are written: the value, or null when it is absent.
template <typename T>
[[nodiscard]] Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace zorvek::state

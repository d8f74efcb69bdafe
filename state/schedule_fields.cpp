#include "state/schedule_fields.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>

#include "base/text.hpp"

namespace zorvek::state {

namespace {

// Lower-cases by the Unicode rules as far as it matters here: a text can only become one of
// the four operations when every character lower-cases to an ASCII letter, and besides A to Z
// the one character that does so is the Kelvin sign (U+212A, to "k"). Every other character
// ends the check; the result is then no operation whatever the rest of the text holds.
std::optional<std::string> lower_ascii_letters(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto c = base::decode_one(text, pos);
    if (!c) return std::nullopt;
    if (*c >= 'A' && *c <= 'Z') {
      out += static_cast<char>(*c - 'A' + 'a');
    } else if (*c == 0x212A) {
      out += 'k';
    } else if (*c < 0x80) {
      out += static_cast<char>(*c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> normalize_memory_op(std::string_view text) {
  auto lower = lower_ascii_letters(text);
  if (!lower) return std::nullopt;
  for (auto op : kMemoryOps) {
    if (*lower == op) return std::string(op);
  }
  return std::nullopt;
}

std::optional<StartTime> parse_start_time(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour_text = text.substr(0, colon);
  const auto minute_text = text.substr(colon + 1);
  if (minute_text.find(':') != std::string_view::npos) return std::nullopt;
  auto hour = parse_unsigned(hour_text);
  auto minute = parse_unsigned(minute_text);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return StartTime{*hour, *minute};
}

std::string format_start_time(StartTime time) {
  return fmt::format("{:02}:{:02}", time.hour, time.minute);
}

std::optional<std::string> normalized_start_time(std::string_view text) {
  auto time = parse_start_time(text);
  if (!time) return std::nullopt;
  return format_start_time(*time);
}

}  // namespace zorvek::state

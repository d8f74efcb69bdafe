/*
 * Converts an access code to its stored text and back, with the platform layer doing the
 * protection and this code adding the marker and the hex form. Opening reverses those steps.
 */
#include "state/protected_code.hpp"

#include <optional>

#include "platform/data_protection.hpp"

namespace zorvek::state {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Takes lowercase only, matching `kHex`; -1 marks anything else.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> from_hex(std::string_view text) {
  // Two digits make one byte, so an odd length means damaged text.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_digit(text[i]);
    int lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> seal_access_code(std::string_view code) {
  // An empty code is stored without a marker.
  if (code.empty()) return std::string();
  auto sealed = platform::protect_for_user(code);
  if (!sealed) return std::unexpected("Failed to protect access code: " + sealed.error());
  std::string out(kProtectedCodeMarker);
  // The bytes must be unsigned, or a value such as 0xab could shift to a negative index. It is
  // written as "ab".
  for (unsigned char c : *sealed) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string open_access_code(std::string_view stored) {
  if (!stored.starts_with(kProtectedCodeMarker)) return std::string(stored);
  auto bytes = from_hex(stored.substr(kProtectedCodeMarker.size()));
  if (!bytes) return {};
  auto plain = platform::unprotect_for_user(*bytes);
  return plain ? *plain : std::string();
}

}  // namespace zorvek::state

/*
 * Provides the signature functions for the Windows build, where parsing a key or verifying a
 * package returns the same error whatever the input. Only `key_id_hex` does real work, as it needs
 * no cryptography.
 */
#include "updater/minisign.hpp"

#include <fmt/format.h>

namespace zorvek::updater {
namespace {
// The Windows tree carries no updater (it has no window) and no libsodium, so nothing here can
// vouch for a package: every check refuses.
constexpr std::string_view kUnavailable = "update signatures cannot be checked in this build";
}  // namespace

// Writes the last byte first: the bytes 1 to 8 give "0807060504030201". Testing before the
// decrement lets the unsigned index reach 0 without wrapping.
std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
  std::string hex;
  for (std::size_t i = key_id.size(); i-- > 0;) hex += fmt::format("{:02X}", key_id[i]);
  return hex;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view) {
  return std::unexpected(std::string(kUnavailable));
}

std::expected<MinisignPublicKey, std::string> decode_public_key_setting(std::string_view) {
  return std::unexpected(std::string(kUnavailable));
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey&,
                                                        std::span<const std::uint8_t>,
                                                        std::string_view) {
  return std::unexpected(std::string(kUnavailable));
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey&,
                                                        const MessagePieces&, std::string_view) {
  return std::unexpected(std::string(kUnavailable));
}

// The file is not opened, so a missing one gives this same error.
std::expected<std::string, std::string> verify_minisign_file(const MinisignPublicKey&,
                                                             const std::filesystem::path&,
                                                             std::string_view) {
  return std::unexpected(std::string(kUnavailable));
}

}  // namespace zorvek::updater

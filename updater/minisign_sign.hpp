// Making minisign keys and signatures: for the key and signing tool and for tests, which sign
// packages with throwaway keys. The program itself only verifies (minisign.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "updater/minisign.hpp"

namespace zorvek::updater {

struct MinisignKeyPair {
  MinisignPublicKey public_key;
  std::array<std::uint8_t, 64> secret_key{};  // Ed25519 seed followed by the public key
};

[[nodiscard]] MinisignKeyPair generate_minisign_key_pair();

// The two-line public key text, and the configuration's 152-character base64 form of it.
[[nodiscard]] std::string public_key_text(const MinisignPublicKey& key);
[[nodiscard]] std::string public_key_setting(const MinisignPublicKey& key);

// A four-line signature file for `data`; `prehashed` selects the "ED" form.
[[nodiscard]] std::string sign_minisign(const MinisignKeyPair& keys,
                                        std::span<const std::uint8_t> data,
                                        std::string_view trusted_comment, bool prehashed);

// The "ED" signature file of the bytes of `file`, read a piece at a time; throws
// std::runtime_error when the file cannot be read.
[[nodiscard]] std::string sign_minisign_file(const MinisignKeyPair& keys,
                                             const std::filesystem::path& file,
                                             std::string_view trusted_comment);

// Standard base64 with padding.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace zorvek::updater

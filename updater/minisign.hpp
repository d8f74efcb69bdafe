// Minisign signatures: the check that guards every self-update.
//
// A public key is the two-line text "untrusted comment: …" / base64("Ed" + key id + 32-byte
// Ed25519 key); the configuration holds that text base64-encoded once more (152 characters). A
// signature file has four lines: an untrusted comment, base64(algorithm + key id + 64-byte
// signature), "trusted comment: …", base64(64-byte global signature over the signature and the
// trusted comment). Algorithm "ED" (what `zorvek-update-keys sign` makes) signs the file's
// BLAKE2b-512 digest, the older "Ed" the file itself. Both are checked with the package read
// piece by piece: a package is never held whole to check it.
//
//   auto key = decode_public_key_setting(kPubkey);
//   if (auto ok = verify_minisign_file(*key, package_path, signature_text); !ok)
//   refuse(ok.error());
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::updater {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The two-line key text.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(
    std::string_view text);

// The configuration's form: base64 of the two-line key text.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> decode_public_key_setting(
    std::string_view base64_text);

// The signature's trusted comment, only when the signature file is well formed, names the key's
// id, and both the file signature and the global signature (which covers the trusted comment)
// verify: what it says is as trustworthy as the package.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign(
    const MinisignPublicKey& key, std::span<const std::uint8_t> data,
    std::string_view signature_text);

// Hands a message to `piece` in order, piece by piece; false when it could not be read whole.
using MessagePieces =
    std::function<bool(const std::function<void(std::span<const std::uint8_t>)>& piece)>;

// The same check over a message that comes in pieces (read at most once).
[[nodiscard]] std::expected<std::string, std::string> verify_minisign(
    const MinisignPublicKey& key, const MessagePieces& message, std::string_view signature_text);

// The same check over the bytes of `file`, read a piece at a time; "the downloaded update could
// not be read" when reading it fails.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign_file(
    const MinisignPublicKey& key, const std::filesystem::path& file,
    std::string_view signature_text);

// The key id as minisign prints it: 16 upper-case hex digits of the little-endian number.
[[nodiscard]] std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id);

}  // namespace zorvek::updater

/*
 * Makes minisign key pairs, the text forms of public keys, and signature files that
 * verify_minisign accepts. Both signing functions end in signature_file: they pass it either the
 * data itself or its BLAKE2b-512 digest, and it signs once over that and once over the signature
 * plus trusted comment. Key generation and signing call sodium_init first, which is harmless to
 * repeat, and throw std::runtime_error if it fails.
 */
#include "updater/minisign_sign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace zorvek::updater {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // The length macro counts a terminating NUL: 42 bytes need 56 characters, so 57 are reserved and
  // the last is dropped below. Empty input ends as an empty string.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignKeyPair generate_minisign_key_pair() {
  if (sodium_init() < 0) throw std::runtime_error("the signature library did not start");
  MinisignKeyPair keys;
  // The key id is random and not derived from the key; it just tells a verifier which key to use.
  randombytes_buf(keys.public_key.key_id.data(), keys.public_key.key_id.size());
  // libsodium writes the public key into the second half of the 64-byte secret key, which is where
  // the key tool's `sign` command recovers it from.
  crypto_sign_keypair(keys.public_key.key.data(), keys.secret_key.data());
  return keys;
}

std::string public_key_text(const MinisignPublicKey& key) {
  // 2 + 8 + 32 = 42 bytes, the exact size parse_minisign_public_key demands; they encode to 56
  // characters.
  std::vector<std::uint8_t> raw{'E', 'd'};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  raw.insert(raw.end(), key.key.begin(), key.key.end());
  return fmt::format("untrusted comment: minisign public key {}\n{}\n", key_id_hex(key.key_id),
                     base64_encode(raw));
}

std::string public_key_setting(const MinisignPublicKey& key) {
  const std::string text = public_key_text(key);
  // The key text is 113 bytes (a 55-character comment, 56 of base64, two newlines), which encodes
  // to 152 characters.
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// The signature file over `message`: the package itself ("Ed") or its digest ("ED").
std::string signature_file(const MinisignKeyPair& keys, std::span<const std::uint8_t> message,
                           std::string_view trusted_comment, bool prehashed) {
  std::vector<std::uint8_t> sig{'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
  sig.insert(sig.end(), keys.public_key.key_id.begin(), keys.public_key.key_id.end());
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       keys.secret_key.data());
  sig.insert(sig.end(), signature.begin(), signature.end());

  // Starts from the bare signature, without the algorithm and key id in front, as the verifier
  // does.
  std::vector<std::uint8_t> signed_comment(signature.begin(), signature.end());
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(),
                       keys.secret_key.data());
  // The trusted comment must be a single line: the verifier takes the third line as the comment
  // and the fourth as the global signature, so a line break inside would shift them.
  return fmt::format(
      "untrusted comment: signature from zorvek secret key\n{}\ntrusted comment: "
      "{}\n{}\n",
      base64_encode(sig), trusted_comment, base64_encode(global));
}

}  // namespace

std::string sign_minisign(const MinisignKeyPair& keys, std::span<const std::uint8_t> data,
                          std::string_view trusted_comment, bool prehashed) {
  if (sodium_init() < 0) throw std::runtime_error("the signature library did not start");
  if (!prehashed) return signature_file(keys, data, trusted_comment, false);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  // The one-shot hash gives the same digest as the streaming one in sign_minisign_file for the
  // same bytes.
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
  return signature_file(keys, digest, trusted_comment, true);
}

std::string sign_minisign_file(const MinisignKeyPair& keys, const std::filesystem::path& file,
                               std::string_view trusted_comment) {
  if (sodium_init() < 0) throw std::runtime_error("the signature library did not start");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 20);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // gcount, not the buffer size, says how much is fresh; hashing the full buffer after a short
    // last read would mix in old bytes.
    crypto_generichash_update(&state, reinterpret_cast<const std::uint8_t*>(buffer.data()),
                              static_cast<std::size_t>(in.gcount()));
  }
  // The loop also ends on a read error, and only the eof bit tells the two apart; signing the
  // digest of a truncated read would produce a signature that fails on the real file.
  if (!in.eof()) throw std::runtime_error("cannot read " + file.string());
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return signature_file(keys, digest, trusted_comment, true);
}

}  // namespace zorvek::updater

/*
 * Checks minisign signatures and reads public keys, with libsodium doing the base64, hashing and
 * curve arithmetic. The span and file overloads of verify_minisign wrap their input in a
 * MessagePieces callback and pass it to the callback overload, which does the real work. That one
 * parses the signature text, compares key ids, checks the message signature and last the global
 * signature. The message is read only after the text and key id have passed, so a malformed
 * signature costs no file read. Failures come back as error text in std::expected.
 */
#include "updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace zorvek::updater {
namespace {

// The trailing space belongs to both prefixes, so cutting kTrusted off a line leaves exactly the
// comment that was signed.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Sized for 3 bytes per 4 characters, plus 3 for an incomplete last group: 152 characters reserve
// 117 bytes, and resize then cuts to the real length.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_base642bin reports success even when it stops at a foreign
  // character, so the position must be compared too. Without that, valid base64 followed by junk
  // would be accepted.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": a final
// newline adds no empty line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The static runs sodium_init once, even with several threads arriving together, and keeps the
// result. A return of 1 means it was already initialised, hence >= 0.
bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Ed25519 over a message that is read piece by piece: the same check as
// crypto_sign_verify_detached, [S]B = R + [H(R, A, M)]A, with the SHA-512 of the message taken as
// it goes, so a package is never held whole. R and the key must be points of the prime-order
// group, as every honestly made signature and key are; S must be reduced.
bool verify_ed25519_pieces(const std::uint8_t* signature, const std::uint8_t* public_key,
                           const MessagePieces& message) {
  // An Ed25519 signature is R followed by S, 32 bytes each.
  const std::uint8_t* r = signature;
  const std::uint8_t* s = signature + 32;
  std::array<std::uint8_t, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
  std::memcpy(wide.data(), s, 32);
  std::array<std::uint8_t, crypto_core_ed25519_SCALARBYTES> reduced{};
  // The reduction takes 64 bytes, so S fills the low half of a zeroed buffer (the numbers are
  // little-endian). S comes back unchanged only if it was already below the group order; otherwise
  // S plus the order would pass as a second signature for the same message.
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  if (std::memcmp(reduced.data(), s, 32) != 0) return false;
  if (crypto_core_ed25519_is_valid_point(r) != 1 ||
      crypto_core_ed25519_is_valid_point(public_key) != 1) {
    return false;
  }
  // The hash input must be R, then the public key, then the message; another order gives a
  // different h and no signature would match.
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r, 32);
  crypto_hash_sha512_update(&state, public_key, 32);
  const bool read = message([&state](std::span<const std::uint8_t> piece) {
    crypto_hash_sha512_update(&state, piece.data(), piece.size());
  });
  // A partly read message must not be judged by the hash of what did arrive.
  if (!read) return false;
  std::array<std::uint8_t, crypto_hash_sha512_BYTES> digest{};
  crypto_hash_sha512_final(&state, digest.data());
  std::array<std::uint8_t, crypto_core_ed25519_SCALARBYTES> h{};
  crypto_core_ed25519_scalar_reduce(h.data(), digest.data());
  std::array<std::uint8_t, crypto_core_ed25519_BYTES> sb{};
  std::array<std::uint8_t, crypto_core_ed25519_BYTES> ha{};
  std::array<std::uint8_t, crypto_core_ed25519_BYTES> expected{};
  // The noclamp variants are needed because S and h are plain scalars modulo the group order;
  // clamping would change their bits and break the equation. A nonzero return from any of the
  // three counts as a mismatch.
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0 ||
      crypto_scalarmult_ed25519_noclamp(ha.data(), h.data(), public_key) != 0 ||
      crypto_core_ed25519_add(expected.data(), r, ha.data()) != 0) {
    return false;
  }
  return sodium_memcmp(sb.data(), expected.data(), sb.size()) == 0;
}

// The BLAKE2b-512 digest that a prehashed signature signs, taken piece by piece.
std::optional<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>> prehash(
    const MessagePieces& message) {
  // Unkeyed, with the same 64-byte output length given to init and final; the length is part of
  // BLAKE2b's parameters, so the signer has to use the same one.
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  const bool read = message([&state](std::span<const std::uint8_t> piece) {
    crypto_generichash_update(&state, piece.data(), piece.size());
  });
  if (!read) return std::nullopt;
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
  std::string hex;
  // Runs from the last byte to the first: the id bytes 01 02 03 04 05 06 07 08 print as
  // 0807060504030201. The test comes before the decrement, so the unsigned index stops cleanly
  // after 0.
  for (std::size_t i = key_id.size(); i-- > 0;) hex += fmt::format("{:02X}", key_id[i]);
  return hex;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected(std::string("the update public key is not a minisign public key"));
  }
  const auto raw = base64_decode(lines[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. Lines after the second are ignored.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return std::unexpected(std::string("the update public key is not a minisign Ed25519 key"));
  }
  MinisignPublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

std::expected<MinisignPublicKey, std::string> decode_public_key_setting(
    std::string_view base64_text) {
  const auto text = base64_decode(base64_text);
  if (!text) return std::unexpected(std::string("the update public key is not base64 text"));
  // The view points into `text`, which lives until the return; the parser copies the key bytes
  // out, so the result does not depend on it.
  return parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::span<const std::uint8_t> data,
                                                        std::string_view signature_text) {
  // The whole span goes over as a single piece, and since it is already in memory the callback
  // cannot fail.
  return verify_minisign(
      key,
      [data](const auto& piece) {
        piece(data);
        return true;
      },
      signature_text);
}

std::expected<std::string, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                             const std::filesystem::path& file,
                                                             std::string_view signature_text) {
  // Set from inside the callback, so that a read failure gets its own message instead of appearing
  // as a signature mismatch. It stays false when the signature is refused before the file is read,
  // and that error is passed on.
  bool unreadable = false;
  auto verified = verify_minisign(
      key,
      [&](const auto& piece) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> buffer(1 << 20);
        while (in) {
          in.read(reinterpret_cast<char*>(buffer.data()),
                  static_cast<std::streamsize>(buffer.size()));
          // The last read usually comes up short and sets the fail bit, yet its bytes count: a 2.5
          // MiB file arrives as 1, 1 and 0.5 MiB.
          const auto got = static_cast<std::size_t>(in.gcount());
          if (got > 0) piece(std::span<const std::uint8_t>(buffer.data(), got));
        }
        // Only reaching the end of the file counts as success. A file that did not open never
        // enters the loop and has no eof bit, so it is unreadable too.
        unreadable = !in.eof();
        return !unreadable;
      },
      signature_text);
  if (unreadable) return std::unexpected(std::string("the downloaded update could not be read"));
  return verified;
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        const MessagePieces& message,
                                                        std::string_view signature_text) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library did not start"));
  const auto lines = split_lines(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  }
  const auto sig = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  }
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd')) {
    return std::unexpected(std::string("the update signature uses an unknown algorithm"));
  }
  std::array<std::uint8_t, 8> key_id{};
  std::copy(sig->begin() + 2, sig->begin() + 10, key_id.begin());
  // Neither signature covers the key id, so this comparison only gives a clearer message; the
  // signature checks below decide.
  if (key_id != key.key_id) {
    return std::unexpected(fmt::format("the update was signed with key {}, not with key {}",
                                       key_id_hex(key_id), key_id_hex(key.key_id)));
  }
  const std::uint8_t* signature = sig->data() + 10;

  bool matches = false;
  if (prehashed) {
    const auto digest = prehash(message);
    // An empty digest means the message could not be read, and leaves `matches` false.
    matches = digest && crypto_sign_verify_detached(signature, digest->data(), digest->size(),
                                                    key.key.data()) == 0;
  } else {
    matches = verify_ed25519_pieces(signature, key.key.data(), message);
  }
  if (!matches) {
    return std::unexpected(std::string("the update's signature does not match the package"));
  }

  const std::string_view trusted = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without prefix
  // or line ending. This must stay in step with signature_file, which builds the same bytes when
  // signing.
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("the update signature's trusted comment was altered"));
  }
  // Copied, because `trusted` points into the caller's signature text.
  return std::string(trusted);
}

}  // namespace zorvek::updater

#include "updater/minisign.hpp"

#include <fmt/format.h>
#include <sodium.h>

#include <optional>
#include <vector>

namespace zorvek::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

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

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
  std::string hex;
  for (std::size_t i = key_id.size(); i-- > 0;) hex += fmt::format("{:02X}", key_id[i]);
  return hex;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return std::unexpected(std::string("the update public key is not a minisign public key"));
  }
  const auto raw = base64_decode(lines[1]);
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
  return parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

std::expected<std::string, std::string> verify_minisign(const MinisignPublicKey& key,
                                                        std::span<const std::uint8_t> data,
                                                        std::string_view signature_text) {
  if (!ensure_sodium()) return std::unexpected(std::string("the signature library did not start"));
  const auto lines = split_lines(signature_text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  }
  const auto sig = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES) {
    return std::unexpected(std::string("the update signature is not a minisign signature"));
  }
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  if (!prehashed && !((*sig)[0] == 'E' && (*sig)[1] == 'd')) {
    return std::unexpected(std::string("the update signature uses an unknown algorithm"));
  }
  std::array<std::uint8_t, 8> key_id{};
  std::copy(sig->begin() + 2, sig->begin() + 10, key_id.begin());
  if (key_id != key.key_id) {
    return std::unexpected(fmt::format("the update was signed with key {}, not with key {}",
                                       key_id_hex(key_id), key_id_hex(key.key_id)));
  }
  const std::uint8_t* signature = sig->data() + 10;

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> message = data;
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    message = digest;
  }
  if (crypto_sign_verify_detached(signature, message.data(), message.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("the update's signature does not match the package"));
  }

  const std::string_view trusted = lines[2].substr(kTrusted.size());
  std::vector<std::uint8_t> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string("the update signature's trusted comment was altered"));
  }
  return std::string(trusted);
}

}  // namespace zorvek::updater

/*
 * Tests signing and verifying against each other with freshly made keys, so no key or signature is
 * stored here. The cases cover both signature forms, altered input, malformed signature files and
 * the configuration form of the public key. Exact error texts are compared, which shows which
 * check refused and means a reworded message must be changed here too.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include "updater/minisign_sign.hpp"

namespace zorvek::updater {
namespace {

// Only a view: the text must outlive the returned span.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Minisign, VerifiesBothFormsAndRefusesEveryAlteration) {
  const MinisignKeyPair keys = generate_minisign_key_pair();
  const MinisignKeyPair other = generate_minisign_key_pair();
  const std::string package = "the new program";
  // The two forms verify along different paths, "Ed" through the piecewise Ed25519 check and "ED"
  // through the digest, so both get the same alterations.
  for (bool prehashed : {false, true}) {
    SCOPED_TRACE(prehashed ? "ED" : "Ed");
    const std::string sig =
        sign_minisign(keys, bytes(package), "timestamp:1 file:zorvek", prehashed);
    EXPECT_TRUE(verify_minisign(keys.public_key, bytes(package), sig).has_value());

    std::string flipped = package;
    // Flips one bit, turning the space after "the" into '!'.
    flipped[3] ^= 0x01;
    EXPECT_EQ(verify_minisign(keys.public_key, bytes(flipped), sig).error(),
              "the update's signature does not match the package");

    const std::string trusted_edit = [&] {
      std::string s = sig;
      // The replacement leaves the file well formed and the package signature valid, so the global
      // signature is what has to fail.
      s.replace(s.find("timestamp:1"), 11, "timestamp:2");
      return s;
    }();
    EXPECT_EQ(verify_minisign(keys.public_key, bytes(package), trusted_edit).error(),
              "the update signature's trusted comment was altered");

    auto wrong_key = verify_minisign(other.public_key, bytes(package), sig);
    ASSERT_FALSE(wrong_key.has_value());
    // The message must name the signer's key id, not just the expected one.
    EXPECT_NE(wrong_key.error().find("was signed with key " + key_id_hex(keys.public_key.key_id)),
              std::string::npos);

    // Same key id, different key: only the signature check can catch it.
    MinisignPublicKey impostor = other.public_key;
    impostor.key_id = keys.public_key.key_id;
    EXPECT_EQ(verify_minisign(impostor, bytes(package), sig).error(),
              "the update's signature does not match the package");
  }
}

TEST(Minisign, RefusesMalformedSignatureFiles) {
  const MinisignKeyPair keys = generate_minisign_key_pair();
  const std::string good = sign_minisign(keys, bytes("x"), "c", false);
  // Two inputs have too few lines, and the half file does as well: 261 characters cut to 130 end
  // inside the second line. The last has four proper lines, but "!!!" is not base64.
  for (std::string_view bad :
       {std::string_view(""), std::string_view("untrusted comment: a\n"),
        std::string_view(good).substr(0, good.size() / 2),
        std::string_view("untrusted comment: a\n!!!\ntrusted comment: b\n!!!\n")}) {
    auto result = verify_minisign(keys.public_key, bytes("x"), bad);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "the update signature is not a minisign signature");
  }
}

TEST(MinisignKey, RoundTripsThroughTheConfigurationForm) {
  const MinisignKeyPair keys = generate_minisign_key_pair();
  const std::string setting = public_key_setting(keys.public_key);
  EXPECT_EQ(setting.size(), 152u);
  auto decoded = decode_public_key_setting(setting);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->key, keys.public_key.key);
  EXPECT_EQ(decoded->key_id, keys.public_key.key_id);
  EXPECT_FALSE(decode_public_key_setting("not base64!").has_value());
  // "AAAA" is valid base64 but decodes to 3 bytes rather than 42, so the size check refuses it.
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nAAAA\n").has_value());
}

}  // namespace
}  // namespace zorvek::updater

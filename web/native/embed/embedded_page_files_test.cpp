// The page files as the program really carries them.
#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <string>

#include "web/native/asset_provider.hpp"
#include "web/native/embedded_assets.hpp"

namespace zorvek::web {
namespace {

TEST(EmbeddedPageFiles, EveryEntryIsFoundByItsPathAndDecompressesToItsPlainSize) {
  const AssetTable& table = embedded_asset_table();
  AssetProvider provider(table);
  // An empty table would send the loop below round zero times and pass without checking a single
  // file.
  ASSERT_FALSE(table.entries.empty());
  for (const AssetEntry& entry : table.entries) {
    SCOPED_TRACE(std::string(entry.path));
    // Compares addresses, not contents: the lookup has to return this very element. Two entries
    // sharing a path would fail here, since one path can lead to only one of them.
    EXPECT_EQ(find_asset(table, entry.path), &entry);
    auto plain = provider.get(entry.path);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->size(), entry.plain_size);
  }
}

TEST(EmbeddedPageFiles, HoldTheShipIconsTheIndexPageAndTheScriptHash) {
  AssetProvider provider(embedded_asset_table());
  for (const char* cp : {"23F1", "2B50", "1F680", "1F9ED", "1FA89", "1FA93"}) {
    SCOPED_TRACE(cp);
    auto file = serve_page_file(provider, std::string("/") + cp + ".svg");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->content_type, "image/svg+xml");
    const std::string text(file->bytes.begin(), file->bytes.end());
    EXPECT_NE(text.find("viewBox=\"0 0 72 72\""), std::string::npos);
  }
  auto root = serve_page_file(provider, "/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->path, "/index.html");
  EXPECT_EQ(root->content_type, "text/html");

  const std::string_view hash = provider.script_hash();
  // A SHA-256 digest is 32 bytes, which base64 turns into 44 characters, the last a single '=' of
  // padding. With the 8 characters of 'sha256- in front and the closing quote behind, that makes 8
  // + 44 + 1 = 53.
  EXPECT_EQ(hash.size(), 53u);
  EXPECT_TRUE(hash.starts_with("'sha256-"));
  EXPECT_TRUE(hash.ends_with("='"));
}

TEST(EmbeddedPageFiles, ServeTheLogoAsPngAndTheScriptAsJavascript) {
  AssetProvider provider(embedded_asset_table());
  int pngs = 0, scripts = 0;
  for (const auto& [path, compressed] : provider.list()) {
    auto file = serve_page_file(provider, path);
    ASSERT_TRUE(file.has_value()) << path;
    if (path.ends_with(".png")) {
      ++pngs;
      EXPECT_EQ(file->content_type, "image/png") << path;
    }
    if (path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(file->content_type, "text/javascript") << path;
    }
  }
  // The type checks above run only for matching paths, so these counts keep the test from passing
  // when the list holds no PNG or no script.
  EXPECT_GE(pngs, 1);
  EXPECT_GE(scripts, 1);
}

TEST(EmbeddedPageFiles, ScriptHashIsThatOfTheModuleTheIndexPageLoads) {
  AssetProvider provider(embedded_asset_table());
  const auto index = provider.get("/index.html");
  ASSERT_TRUE(index.has_value());
  const std::string html(index->begin(), index->end());
  std::smatch m;
  // The type has to come before src in the same tag, because [^>]* cannot run past the closing
  // bracket. Group 1 is the src value, used unchanged as the lookup path below.
  ASSERT_TRUE(
      std::regex_search(html, m, std::regex(R"re(<script[^>]*type="module"[^>]*src="([^"]+)")re")))
      << html;
  const auto script = provider.get(m.str(1));
  ASSERT_TRUE(script.has_value()) << m.str(1);
  unsigned char digest[crypto_hash_sha256_BYTES];
  // The digest covers the decompressed bytes, not the stored compressed form. The length macro for
  // b64 counts the terminating zero, so the buffer can be read as a C string.
  crypto_hash_sha256(digest, script->data(), script->size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  EXPECT_EQ(provider.script_hash(), "'sha256-" + std::string(b64) + "'");
}

TEST(EmbeddedBridgeScript, DefinesThePageBridge) {
  EXPECT_NE(bridge_script().find("__ZORVEK_IPC__"), std::string_view::npos);
}

}  // namespace
}  // namespace zorvek::web

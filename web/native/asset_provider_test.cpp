/*
 * Runs the request path logic against a small in-memory table instead of the embedded one. The
 * fixture builds a real perfect-hash index over its files, places the entries by slot and hands
 * out a provider whose decompressor copies its input or fails on a marker. The table consists of
 * views into the fixture's vectors, so these must stay unchanged once SetUp has run. The remaining
 * tests call percent_decode and content_type_for directly.
 */
#include "web/native/asset_provider.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::web {
namespace {

// A small table whose "compression" is the identity, with one entry whose stream is marked
// damaged, so the fallbacks and types can be checked on both trees.
class PageFiles : public ::testing::Test {
 protected:
  struct File {
    std::string path;
    std::vector<std::uint8_t> bytes;
  };

  static std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
  }

  void SetUp() override {
    // Some contents contradict their names on purpose: logo-named.svg starts with a PNG signature
    // and must still be served as SVG, while favicon.ico has no icon signature and gets its type
    // from the extension.
    files_ = {
        {"/index.html", bytes_of("<!doctype html><title>Pelnik</title>")},
        {"/assets/index-abc.js", bytes_of("export const x = 1;")},
        {"/assets/index-abc.css", bytes_of("body{}")},
        {"/assets/logo.png", bytes_of("\x89PNG\r\n\x1a\n....")},
        {"/assets/logo-named.svg", bytes_of("\x89PNG\r\n\x1a\n but named svg")},
        {"/1F680.svg", bytes_of("<svg viewBox=\"0 0 72 72\"></svg>")},
        {"/docs.html", bytes_of("<p>docs</p>")},
        {"/guide/index.html", bytes_of("<p>guide</p>")},
        {"/data.json", bytes_of("{}")},
        {"/favicon.ico", bytes_of("not really an icon")},
        {"/module.mjs", bytes_of("export {}")},
        {"/notes.txt", bytes_of("plain words")},
        {"/a b.css", bytes_of("p{}")},
        {"/broken.js", bytes_of("DAMAGED")},
    };
    // Paths are collected in files_ order, so slot_of[i] below belongs to files_[i].
    std::vector<std::string> paths;
    for (const File& f : files_) paths.push_back(f.path);
    auto index = build_asset_index(paths);
    ASSERT_TRUE(index.has_value()) << index.error();
    entries_.resize(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      // Entries must sit at their computed slots, because find_asset looks at one slot and reports
      // a miss if another path is there.
      entries_[index->slot_of[i]] = {files_[i].path, files_[i].bytes, files_[i].bytes.size()};
    }
    displacements_ = index->displacements;
    table_ = {entries_, index->key, displacements_, "'sha256-x'"};
  }

  // The provider keeps a reference to table_, so it may be used only while the fixture exists.
  AssetProvider provider() const {
    return AssetProvider(
        table_,
        [](std::span<const std::uint8_t> stream) -> std::optional<std::vector<std::uint8_t>> {
          // This marker stands in for a corrupt stream, giving the tests a file that is present in
          // the table but cannot be unpacked.
          if (std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()) ==
              "DAMAGED") {
            return std::nullopt;
          }
          return std::vector<std::uint8_t>(stream.begin(), stream.end());
        });
  }

  // Owns the path strings and bytes that entries_ points into; resizing it after SetUp would leave
  // those views dangling.
  std::vector<File> files_;
  std::vector<AssetEntry> entries_;
  std::vector<Displacement> displacements_;
  AssetTable table_;
};

// The cases cover direct hits, each fallback step and the final index page. "/assets" is only a
// directory prefix, so it matches no entry and ends at the index page, as does "/INDEX.HTML",
// since paths compare case-sensitively.
TEST_F(PageFiles, RequestsAreAnsweredByPathFallbacksAndContentType) {
  struct Case {
    std::string_view request;
    std::string_view served;  // empty: not found
    std::string_view type;
  } const cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/assets/logo.png", "/assets/logo.png", "image/png"},
      {"/assets/logo-named.svg", "/assets/logo-named.svg", "image/svg+xml"},
      {"/1F680.svg", "/1F680.svg", "image/svg+xml"},
      {"/1F680.svg/", "/1F680.svg", "image/svg+xml"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/data.json", "/data.json", "application/json"},
      {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"/module.mjs", "/module.mjs", "text/javascript"},
      {"/notes.txt", "/notes.txt", "text/html"},
      {"/a%20b.css", "/a b.css", "text/css"},
      {"/assets", "/index.html", "text/html"},
      {"/no/such/file.js", "/index.html", "text/html"},
      {"/INDEX.HTML", "/index.html", "text/html"},
      // A damaged stream is not found; it never turns into the index page.
      {"/broken.js", "", ""},
  };
  const AssetProvider p = provider();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    auto file = serve_page_file(p, c.request);
    if (c.served.empty()) {
      EXPECT_FALSE(file.has_value());
      continue;
    }
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, c.served);
    EXPECT_EQ(file->content_type, c.type);
  }
}

TEST_F(PageFiles, WithoutAnIndexPageAMissingPathIsNotFound) {
  // With a single entry the slot is a value modulo 1, hence 0 for any path, so the key and
  // displacement can be arbitrary. The borrowed bytes do not matter either, as only presence is
  // checked.
  std::vector<AssetEntry> one{{"/a.js", entries_[0].compressed, 1}};
  const Displacement d{0, 0};
  AssetTable table{one, 0, std::span(&d, 1), ""};
  AssetProvider p(table, [](std::span<const std::uint8_t> s) {
    return std::optional(std::vector<std::uint8_t>(s.begin(), s.end()));
  });
  // The last fallback is itself looked up in the table, so a table without an index page can yield
  // no answer.
  EXPECT_FALSE(serve_page_file(p, "/").has_value());
  EXPECT_TRUE(serve_page_file(p, "/a.js").has_value());
}

TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
  EXPECT_EQ(percent_decode("/a%20b%2Fc"), "/a b/c");
  // Escapes are decoded byte by byte; three of them together form one UTF-8 character.
  EXPECT_EQ(percent_decode("/%e2%80%a6"), "/\xe2\x80\xa6");
  EXPECT_EQ(percent_decode("/100%"), "/100%");
  // Covers both ways an escape can be broken: digits that are not hexadecimal, and text that ends
  // too early.
  EXPECT_EQ(percent_decode("/%zz%4"), "/%zz%4");
}

TEST(ContentType, LeadingBytesWinOverTheExtensionExceptForSvg) {
  const auto bytes = [](std::string_view t) {
    return std::vector<std::uint8_t>(t.begin(), t.end());
  };
  EXPECT_EQ(content_type_for("/x.js", bytes("\x89PNG\r\n\x1a\nrest")), "image/png");
  EXPECT_EQ(content_type_for("/x.css", bytes("GIF89a...")), "image/gif");
  // The explicit length of 16 keeps the four zero bytes of the size field, which would otherwise
  // end the text after "RIFF" and leave WEBP out.
  EXPECT_EQ(content_type_for("/x.bin", bytes(std::string_view("RIFF\0\0\0\0WEBPVP8 ", 16))),
            "image/webp");
  EXPECT_EQ(content_type_for("/x.svg", bytes("GIF89a...")), "image/svg+xml");
  EXPECT_EQ(content_type_for("/x", bytes("hello")), "text/html");
  // The dot belongs to a directory, so it must not be read as the start of an extension.
  EXPECT_EQ(content_type_for("/dir.v2/file", bytes("hello")), "text/html");
}

}  // namespace
}  // namespace zorvek::web

/*
 * Runs addresses through answer_page_request against a small asset table built in memory. SetUp
 * indexes three paths and fills the table in the order the index chose, and files() joins that
 * table with a trivial decompressor. The fixture keeps the paths, bodies, entries and
 * displacements as members, so they last as long as the table made from them.
 */
#include "shell/page_server.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/native/asset_index.hpp"

namespace zorvek::shell {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return {text.begin(), text.end()};
}

// Two page files whose "compression" is the identity, and a third whose stream is damaged.
class PageServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::string> paths = {"/index.html", "/assets/app.js", "/broken.js"};
    bodies_ = {bytes_of("<!doctype html>"), bytes_of("export {}"), bytes_of("DAMAGED")};
    auto index = web::build_asset_index(paths);
    // A failed ASSERT leaves SetUp here, so an index that holds an error is not read below.
    ASSERT_TRUE(index.has_value()) << index.error();
    paths_ = paths;
    entries_.resize(paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      // The index decides where each path lies, so entry i goes to slot_of[i], not to i. The
      // stored and plain sizes are equal because nothing is really compressed.
      entries_[index->slot_of[i]] = {paths_[i], bodies_[i], bodies_[i].size()};
    }
    displacements_ = index->displacements;
    table_ = {entries_, index->key, displacements_, ""};
  }

  web::AssetProvider files() const {
    return web::AssetProvider(table_, [](std::span<const std::uint8_t> stream) {
      std::vector<std::uint8_t> plain(stream.begin(), stream.end());
      // An empty result reports a stream that cannot be unpacked, so "/broken.js" is in the index
      // and yet has no content to serve.
      return plain == bytes_of("DAMAGED") ? std::nullopt : std::optional(plain);
    });
  }

  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> bodies_;
  std::vector<web::AssetEntry> entries_;
  std::vector<web::Displacement> displacements_;
  web::AssetTable table_;
};

TEST_F(PageServer, AddressesOfTheOwnOriginAreAnsweredFromThePageFiles) {
  // An unknown path such as "/no/such/page" falls back to the index page, but a known file that
  // cannot be unpacked does not: it is a 404. In "app.js#?x" the path ends at the "#", the first
  // of the two marks.
  struct Case {
    std::string_view uri;
    std::string_view body;  // empty: not found
    std::string_view type;
  } const cases[] = {
      {"zorvek://localhost/", "<!doctype html>", "text/html"},
      {"zorvek://localhost", "<!doctype html>", "text/html"},
      {"zorvek://localhost/assets/app.js", "export {}", "text/javascript"},
      {"zorvek://localhost/assets/app.js?v=2#top", "export {}", "text/javascript"},
      {"zorvek://localhost/assets/app.js#?x", "export {}", "text/javascript"},
      {"zorvek://localhost/no/such/page", "<!doctype html>", "text/html"},
      {"zorvek://localhost/broken.js", "", ""},
      {"zorvek://localhost.example/assets/app.js", "", ""},
      {"zorvek://localhostx", "", ""},
      {"zorvek://other/assets/app.js", "", ""},
      {"https://localhost/assets/app.js", "", ""},
      {"", "", ""},
  };
  const web::AssetProvider provider = files();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    const PageResponse answer = answer_page_request(provider, c.uri);
    // An empty expected body marks a 404 row, so its type column is not read. The values checked
    // here are PageResponse's defaults.
    if (c.body.empty()) {
      EXPECT_EQ(answer.status, 404);
      EXPECT_EQ(answer.reason, "Not Found");
      EXPECT_EQ(answer.content_type, "text/plain");
      EXPECT_TRUE(answer.body.empty());
      continue;
    }
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.reason, "OK");
    EXPECT_EQ(answer.content_type, c.type);
    EXPECT_EQ(answer.body, bytes_of(c.body));
  }
}

}  // namespace
}  // namespace zorvek::shell

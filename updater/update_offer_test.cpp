/*
 * Checks the offer parser, the endpoint template and the version rules on plain strings, with no
 * server or files. Most cases sit in tables that pair an input with its expected result, and each
 * loop puts the input into the failure message, so a new rule usually needs only a new row.
 */
#include "updater/update_offer.hpp"

#include <gtest/gtest.h>

namespace zorvek::updater {
namespace {

TEST(UpdateOffer, ReadsTheOfferAndNamesWhatIsWrong) {
  auto offer = parse_update_offer(
      R"({"version":"0.2.0","notes":"Faster start-up","date":"2026-12-01","url":"https://h/p","signature":"c2ln"})");
  ASSERT_TRUE(offer.has_value()) << offer.error();
  EXPECT_EQ(offer->version, "0.2.0");
  EXPECT_EQ(offer->notes, "Faster start-up");
  EXPECT_EQ(offer->date, "2026-12-01");
  EXPECT_EQ(offer->url, "https://h/p");
  EXPECT_EQ(offer->signature, "c2ln");

  // `notes` is null and `date` is missing altogether; neither stops the offer from being read.
  auto bare = parse_update_offer(R"({"version":"0.2.0","url":"u","signature":"s","notes":null})");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->notes, "");

  // Errors are compared whole, so rewording a message in the parser means changing it here too.
  // The last row passes the member checks and fails only as a version.
  struct Case {
    std::string_view json, error;
  } const bad[] = {
      {"[]", "the update offer is not a JSON object"},
      {"{", "the update offer is not a JSON object"},
      {R"({"url":"u","signature":"s"})", "the update offer has no `version`"},
      {R"({"version":"0.2.0","signature":"s"})", "the update offer has no `url`"},
      {R"({"version":"0.2.0","url":"u"})", "the update offer has no `signature`"},
      {R"({"version":2,"url":"u","signature":"s"})", "the update offer's `version` is not a text"},
      {R"({"version":"soon","url":"u","signature":"s"})",
       "the update offer's version soon is not a version"},
  };
  for (const Case& c : bad) {
    auto result = parse_update_offer(c.json);
    ASSERT_FALSE(result.has_value()) << c.json;
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(UpdateEndpoint, FillsTargetArchAndCurrentVersion) {
  EXPECT_EQ(fill_endpoint("https://u.example/updates/{{target}}/{{arch}}/{{current_version}}",
                          "linux", "x86_64", "0.1.0"),
            "https://u.example/updates/linux/x86_64/0.1.0");
}

// rc.10 against rc.9 and 0.10.0 against 0.9.0 would come out the other way round if compared as
// plain text. The build.5 row shows that build metadata makes nothing newer.
TEST(SemVer, OrdersByPrecedence) {
  struct Case {
    std::string_view offered, current;
    bool newer;
  } const cases[] = {
      {"0.2.0", "0.1.0", true},
      {"0.1.0", "0.1.0", false},
      {"0.0.9", "0.1.0", false},
      {"1.0.0", "0.9.9", true},
      {"0.1.1", "0.1.0", true},
      {"v0.2.0", "0.1.0", true},
      {"0.1.0", "0.1.0-rc.1", true},
      {"0.1.0-rc.1", "0.1.0", false},
      {"0.1.0-rc.10", "0.1.0-rc.9", true},
      {"0.1.0-beta", "0.1.0-alpha", true},
      {"0.1.0-alpha.1", "0.1.0-alpha", true},
      {"0.1.0+build.5", "0.1.0", false},
      {"0.10.0", "0.9.0", true},
  };
  for (const Case& c : cases) {
    auto a = parse_semver(c.offered), b = parse_semver(c.current);
    ASSERT_TRUE(a && b) << c.offered << " " << c.current;
    EXPECT_EQ(is_newer_version(*a, *b), c.newer) << c.offered << " > " << c.current;
  }
  // These cover a wrong number of parts, a leading zero, a part that is no number, and a dash or
  // plus with nothing after it.
  for (std::string_view bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+"}) {
    EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
  }
}

TEST(SignedVersion, TheTrustedCommentsVersionField) {
  EXPECT_EQ(signed_version("version:0.2.0 file:zorvek"), "0.2.0");
  EXPECT_EQ(signed_version("timestamp:1\tversion:v1.2.3\tfile:x"), "v1.2.3");
  EXPECT_EQ(signed_version("file:zorvek"), std::nullopt);
  // The blank ends the field right after the colon, so its version is empty and "0.2.0" is a field
  // of its own.
  EXPECT_EQ(signed_version("version: 0.2.0"), std::nullopt);
  // The name must stand at the start of a field; finding "version:" inside a longer word is not
  // enough.
  EXPECT_EQ(signed_version("myversion:9.9.9"), std::nullopt);
  EXPECT_EQ(signed_version(""), std::nullopt);
}

}  // namespace
}  // namespace zorvek::updater

/*
 * Tests the reading of version replies on nouns built by hand, with no ship or pipe. Small
 * builders make atoms, cells and the tag wrapping, and the tests run the whole reader first, then
 * its walkers and the JSON form. conn_get_version and the refresher are not exercised.
 */
#include "channels/version.hpp"

#include <gtest/gtest.h>

namespace zorvek::channels {
namespace {

using noun::Atom;
using noun::Noun;

Noun t(std::string_view text) {
  return Atom::from_bytes(text);
}
Noun n(std::uint64_t value) {
  return Atom::from_u64(value);
}
Noun c(Noun a, Noun b) {
  return Noun::cell(std::move(a), std::move(b));
}
// Builds [0 %avow 0 %noun value], four tag cells that the reader must peel off before it reaches
// the value.
Noun avow(Noun value) {
  return c(n(0), c(t("avow"), c(n(0), c(t("noun"), std::move(value)))));
}

// Here the revision sits in a cell, [%vere rev 0], so the reader has to search for it; one case
// below puts it directly in the tail instead.
Noun vere(std::string_view rev) {
  return c(t("vere"), c(t(rev), n(0)));
}
Noun kelvins() {
  return c(c(t("zuse"), n(409)), c(c(t("lull"), n(321)), n(0)));
}

TEST(VersionReply, WalksThePlainAndTheEmbeddedRevisionShapes) {
  const std::vector<KelvinVersion> kel = {{"zuse", 409}, {"lull", 321}};
  struct Case {
    const char* name;
    Noun reply;
    std::optional<RuntimeVersionInfo> info;
  };
  // The last three replies give nothing for different reasons: no cell at all, tags down to the
  // closing atom, and a head whose control character makes it no tag but which is no version cell
  // either.
  const Case cases[] = {
      {"plain", avow(c(vere("~.3.1"), kelvins())), RuntimeVersionInfo{"vere", "3.1", kel, {}}},
      {"embedded next revision", avow(c(c(vere("~.3.1"), kelvins()), c(n(0), t("~.3.2")))),
       RuntimeVersionInfo{"vere", "3.1", kel, "3.2"}},
      {"next revision inside a cell",
       avow(c(c(vere("~.3.1"), kelvins()), c(n(0), c(t("x"), c(t("~.3.3"), n(0)))))),
       RuntimeVersionInfo{"vere", "3.1", kel, "3.3"}},
      {"next marker not 0", avow(c(c(vere("~.3.1"), kelvins()), c(n(1), t("~.3.2")))),
       RuntimeVersionInfo{"vere", "3.1", kel, {}}},
      {"revision as the tail atom", c(n(0), c(c(t("vere"), t("~.3.1")), kelvins())),
       RuntimeVersionInfo{"vere", "3.1", kel, {}}},
      {"tail without ~. text", c(n(0), c(c(t("vere"), c(t("3.1"), n(0))), kelvins())),
       RuntimeVersionInfo{"vere", "", kel, {}}},
      {"head not text", c(n(0), c(c(n(0), c(t("~.3.1"), n(0))), n(0))),
       RuntimeVersionInfo{"", "3.1", {}, {}}},
      {"bare atom", t("vere"), std::nullopt},
      {"only tags", c(n(0), c(t("avow"), n(0))), std::nullopt},
      {"stripped cell with an atom head", c(n(0), c(t("bad\x01"), n(0))), std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(read_version_reply(k.reply), k.info);
  }
}

TEST(VersionReply, KelvinListSkipsAtomsAndOversizedNumbers) {
  // The atom "loose" is skipped, nine digits of text are nine bytes and so become 0, a name of 0
  // is not text and becomes empty, and the atom "end" closes the list as 0 would.
  const Noun list = c(t("loose"), c(c(t("zuse"), t("123456789")),
                                    c(c(n(0), n(5)), c(c(t("zuse"), n(1)), t("end")))));
  const std::vector<KelvinVersion> expected = {{"zuse", 0}, {"", 5}, {"zuse", 1}};
  EXPECT_EQ(parse_kelvin_list(list), expected);
}

TEST(VersionReply, TildeDotSearchVisitsHeadsFirstAndSharedBoxesOnce) {
  EXPECT_EQ(find_tilde_dot_text(c(c(t("a"), t("~.first")), t("~.second"))), "first");
  EXPECT_EQ(find_tilde_dot_text(t("~.")), "");
  EXPECT_EQ(find_tilde_dot_text(t("~")), std::nullopt);
  // 64 levels of [x x]: 2^64 leaves from 64 boxes, none a ~. text.
  Noun shared = t("nothing");
  // Both halves of each cell are the same noun, so a search without the seen set would walk 2^64
  // leaves and never reach "~.found".
  for (int i = 0; i < 64; ++i) shared = c(shared, shared);
  EXPECT_EQ(find_tilde_dot_text(c(shared, t("~.found"))), "found");
  EXPECT_EQ(strip_tilde_dot("~.3.1"), "3.1");
  EXPECT_EQ(strip_tilde_dot("3.1"), "3.1");
  EXPECT_EQ(strip_tilde_dot("~"), "~");
}

TEST(VersionReply, JsonKeepsItsKeyOrder) {
  RuntimeVersionInfo info{"vere", "3.1", {{"zuse", 409}}, std::nullopt};
  // Comparing the dumped text rather than parsed values is what pins the key order.
  EXPECT_EQ(to_json(info).dump(),
            R"({"non":"vere","rev":"3.1","kel":[{"lal":"zuse","num":409}],"next_rev":null})");
  info.next_rev = "3.2";
  EXPECT_EQ(to_json(info)["next_rev"], "3.2");
}

}  // namespace
}  // namespace zorvek::channels

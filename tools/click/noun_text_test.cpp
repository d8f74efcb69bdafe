/*
 * Checks the noun printer in two ways: a table pins the exact text of small nouns, and two built
 * trees stress its limits. One tree is tiny in memory but huge when printed and must be refused;
 * the other is long yet under the size limit and must print whole.
 */
#include "tools/click/noun_text.hpp"

#include <gtest/gtest.h>

namespace zorvek::click {
namespace {

using noun::Atom;
using noun::Noun;

// The first character becomes the lowest byte, so "a\nb" is 97 + 10 * 256 + 98 * 65536 = 6425185.
Noun t(std::string_view text) {
  return Atom::from_bytes(text);
}

TEST(NounText, PrintsEachFormTheClickReadersLookFor) {
  struct Case {
    const char* name;
    Noun noun;
    std::string text;
  };
  const Case cases[] = {
      {"zero", Atom::from_u64(0), "0"},
      {"number", Atom::from_u64(409), "409"},
      {"term", t("zuse"), "%zuse"},
      {"term with dashes and digits", t("fipfes-fipfes2"), "%fipfes-fipfes2"},
      {"knot as cord", t("~.3.1"), "'~.3.1'"},
      {"cord with quote and backslash", t("it's a\\b"), "'it\\'s a\\\\b'"},
      {"upper case is no term", t("Zod"), "'Zod'"},
      {"control byte makes a number", t("a\nb"), "6425185"},
      {"invalid UTF-8 makes a number", t("\xFF"), "255"},
      {"pair", Noun::cell(t("zuse"), Atom::from_u64(409)), "[%zuse 409]"},
      {"list", Noun::cell(Atom::from_u64(0), Noun::cell(t("noun"), t("code"))), "[0 %noun %code]"},
      {"nested head",
       Noun::cell(Noun::cell(t("vere"), Noun::cell(t("~.3.1"), Atom::from_u64(0))),
                  Noun::cell(Noun::cell(t("zuse"), Atom::from_u64(409)), Atom::from_u64(0))),
       "[[%vere '~.3.1' 0] [%zuse 409] 0]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = noun_text(c.noun);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.text);
  }
}

TEST(NounText, AHugelySharedReplyIsRefusedNotPrinted) {
  // 40 levels of [x x] share one box per level: 2^40 leaves from 40 cells.
  Noun shared = t("abc");
  // Each round doubles the leaves but adds one cell. Every leaf prints as %abc, so the limit of
  // 1048576 bytes is passed after a tiny part of the 2^40 leaves.
  for (int i = 0; i < 40; ++i) shared = Noun::cell(shared, shared);
  auto text = noun_text(shared);
  ASSERT_FALSE(text);
  EXPECT_NE(text.error().find("too large to print"), std::string::npos);
}

TEST(NounText, ADeepListPrintsWithoutRecursion) {
  Noun list = Atom::from_u64(0);
  // Each item adds the six bytes of "[1 2] ", so the whole text is 600003 bytes and stays below
  // the limit.
  for (int i = 0; i < 100000; ++i)
    list = Noun::cell(Noun::cell(Atom::from_u64(1), Atom::from_u64(2)), list);
  auto text = noun_text(list);
  ASSERT_TRUE(text) << text.error();
  EXPECT_TRUE(text->starts_with("[[1 2] [1 2] "));
  EXPECT_TRUE(text->ends_with("[1 2] 0]"));
}

}  // namespace
}  // namespace zorvek::click

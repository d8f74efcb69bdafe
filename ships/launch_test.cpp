/*
 * Checks the pure rules behind a launch: loom sizes, the joining of pier paths and ship names. No
 * process is started and no disk is touched, so the cases are plain tables of input and expected
 * result.
 */
#include "ships/launch.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorvek::ships {
namespace {

TEST(LoomSize, TrimmedAndOneOfTheFiveOrAbsent) {
  struct Case {
    std::optional<std::string> given;
    std::optional<std::string> loom;  // when accepted
    std::string error;                // when refused
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {"", std::nullopt, ""},
      {"none", std::nullopt, ""},
      {" \t\u3000", std::nullopt, ""},
      {" none\n", std::nullopt, ""},
      {"30", "30", ""},
      {"31", "31", ""},
      {"32", "32", ""},
      {"33", "33", ""},
      {" 34 ", "34", ""},
      {"\u00A034\u2003", "34", ""},
      {"None", std::nullopt, "Invalid loom size: None"},
      {"NONE", std::nullopt, "Invalid loom size: NONE"},
      {"29", std::nullopt, "Invalid loom size: 29"},
      {"35", std::nullopt, "Invalid loom size: 35"},
      {" 3 3 ", std::nullopt, "Invalid loom size: 3 3"},
      {"033", std::nullopt, "Invalid loom size: 033"},
      {"+33", std::nullopt, "Invalid loom size: +33"},
      {"\u0663\u0663", std::nullopt, "Invalid loom size: \u0663\u0663"},  // Arabic-Indic 33
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or("(no value)"));
    auto got = validate_loom_size(c.given);
    // An empty error text marks a case that must be accepted; otherwise the whole message is
    // compared, including the trimmed input it quotes.
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.loom);
      // Feeds the accepted value onward, to show that both functions agree: "33" adds two
      // arguments, while an absent loom leaves the list as it was.
      std::vector<std::string> args{"runtime"};
      push_loom_args(args, *got);
      const std::vector<std::string> expected =
          c.loom ? std::vector<std::string>{"runtime", "--loom", *c.loom}
                 : std::vector<std::string>{"runtime"};
      EXPECT_EQ(args, expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
}

TEST(PierPath, OneSeparatorBetweenFolderAndName) {
  // Taken from the platform, so that the expected paths hold on Windows and elsewhere alike.
  const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));
  struct Case {
    std::string folder, name, pier;
  } cases[] = {
      {"C:\\Ships", "zod-comet", "C:\\Ships" + sep + "zod-comet"},
      {"C:\\Ships\\", "zod-comet", "C:\\Ships\\zod-comet"},
      {"/home/me/ships/", "zod", "/home/me/ships/zod"},
      {"/home/me/ships", "zod", "/home/me/ships" + sep + "zod"},
      {"/home/me/ships", " zod ", "/home/me/ships" + sep + " zod "},  // never trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(join_pier_path(c.folder, c.name), c.pier) << c.folder;
}

TEST(ShipName, OnlyOneFolderInsideThePierFolder) {
  // Only the exact names "." and ".." are special, so ".zod" and "zod.." pass, and blanks are kept
  // as part of the name.
  for (std::string good : {"zod-comet", "zod", ".zod", "zod..", "~zod", " zod "}) {
    EXPECT_TRUE(check_ship_name(good)) << good;
  }
  // One separator anywhere is enough to be refused, whether or not the path would leave the
  // folder.
  for (std::string bad : {"", ".", "..", "../zod", "a/b", "a\\b", "..\\..\\Windows", "/etc"}) {
    auto checked = check_ship_name(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), "Invalid ship name: " + bad);
  }
}

}  // namespace
}  // namespace zorvek::ships

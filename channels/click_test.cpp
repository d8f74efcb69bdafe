/*
 * Checks the click channel without running the script: the quoting, the search for the script and
 * the readers of its output. Most tests walk a table of inputs and expected results, with the
 * input as the trace so that a failure names its case. Only the search test touches the disk, in a
 * scratch folder where the script is first missing and then written.
 */
#include "channels/click.hpp"

#include <gtest/gtest.h>

#include "base/path_text.hpp"
#include "channels/click_ops.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::channels {
namespace {

// Covers the apostrophe and the four typographic quotes, each doubled as a whole character.
TEST(ClickQuoting, EveryOneOfTheFiveQuotesIsDoubled) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  // Two inner apostrophes come out as six characters: two doubled pairs and the outer quotes. The
  // last case stops after two bytes of a typographic quote, which is not yet a quote and must pass
  // unchanged without a read past the end.
  const Case cases[] = {
      {"", "''"},
      {"C:\\ships\\zod", "'C:\\ships\\zod'"},
      {"it's", "'it''s'"},
      {"\xE2\x80\x98left", "'\xE2\x80\x98\xE2\x80\x98left'"},
      {"right\xE2\x80\x99", "'right\xE2\x80\x99\xE2\x80\x99'"},
      {"\xE2\x80\x9Alow", "'\xE2\x80\x9A\xE2\x80\x9Alow'"},
      {"\xE2\x80\x9Brev", "'\xE2\x80\x9B\xE2\x80\x9Brev'"},
      {"''", "''''''"},
      // Double quotes, other typographic marks and PowerShell's own syntax stay as they are.
      {"\"$(rm x)\"; & `n", "'\"$(rm x)\"; & `n'"},
      {"\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x94", "'\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\x94'"},
      {"a\xE2\x80", "'a\xE2\x80'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(powershell_single_quoted(c.text), c.quoted);
  }
}

TEST(ClickQuoting, TheCommandCallsTheScriptWithExactlyItsArguments) {
  // The blanks and the comma inside the thread text stay within its quotes, so PowerShell still
  // sees one argument.
  EXPECT_EQ(click_command_text("C:\\Zorvek's\\resources\\winclick.ps1",
                               {"-kp", "C:\\piers\\o'zod", "=/  m  (strand ,vase)"}),
            "& 'C:\\Zorvek''s\\resources\\winclick.ps1' '-kp' 'C:\\piers\\o''zod' "
            "'=/  m  (strand ,vase)'");
  EXPECT_EQ(click_command_text("s.ps1", {}), "& 's.ps1'");
}

TEST(ClickScript, TheSearchListAndTheNotFoundText) {
  const std::string name(click_script_name());
  const auto rel = base::path_from_utf8("resources/" + name);
  const std::filesystem::path exe = base::path_from_utf8("/opt/zorvek/bin");
  const std::vector<std::filesystem::path> expected = {
      std::filesystem::path("/res") / rel,
      rel,
      std::filesystem::path("tools/click") / name,
      exe / rel,
      exe.parent_path() / rel,
      exe.parent_path().parent_path() / rel,
  };
  EXPECT_EQ(click_search_paths("/res", exe), expected);
  // Without a resources folder or an executable folder those entries are left out.
  EXPECT_EQ(click_search_paths({}, {}),
            (std::vector<std::filesystem::path>{rel, std::filesystem::path("tools/click") / name}));
  // The two entries under the working folder and one for the root, which has no parent to add.
  EXPECT_EQ(click_search_paths({}, "/").size(), 3u);

  const auto dir = testing::scratch_dir("click-locate");
  // A double quote in a folder name is escaped in the list; Windows allows none in a name.
  auto exe_dir = dir / "a" / "b\"q";
  std::error_code ec;
  if (!std::filesystem::create_directories(exe_dir, ec)) {
    exe_dir = dir / "a" / "b";
    std::filesystem::create_directories(exe_dir);
  }
  state::AppHandle app(nullptr, nullptr, {}, exe_dir);
  // Holds only while the working folder has no click script under "resources" or "tools/click",
  // since both are tried before the executable's folders.
  auto missing = locate_click_script(app);
  ASSERT_FALSE(missing);
  std::string list;
  // The list is rebuilt from the search paths, whose order was checked above, so this comparison
  // is about the escaping and the separators.
  for (const auto& path : click_search_paths({}, exe_dir)) {
    std::string text;
    for (char c : base::path_to_utf8(path)) {
      if (c == '\\' || c == '"') text.push_back('\\');
      text.push_back(c);
    }
    list += (list.empty() ? "\"" : ", \"") + text + "\"";
  }
  EXPECT_EQ(missing.error(), "click binary '" + name + "' not found. Tried paths: [" + list + "]");
  // The fallback folder "b" has no quote in its name and cannot show the escaping.
  if (exe_dir.filename() != "b") {
    EXPECT_NE(missing.error().find("b\\\"q"), std::string::npos) << missing.error();
  }

  // The grandparent's resources folder is found when nothing nearer is there.
  testing::write_file(dir / "resources" / name, "x");
  // The executable's folder is two levels below `dir`, so the script is met at the third and last
  // folder tried.
  auto found = locate_click_script(app);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, dir / rel);
}

TEST(ClickOutput, TheAccessCodeReader) {
  struct Case {
    const char* out;
    const char* code;
  };
  // A term ends at the first character that is no letter, number or "-", here "]" or "!". A marker
  // followed by something other than "%", or by "%" with no term, gives the whole trimmed output.
  // The accented letters count as alphabetic and are kept.
  const Case cases[] = {
      {"[0 %avow 0 %noun %lidlut-tabwed-pillex-ridrup]\n", "lidlut-tabwed-pillex-ridrup"},
      {"%noun \t %abc-def!rest", "abc-def"},
      {"  no marker here \n", "no marker here"},
      {"%noun 'quoted'", "%noun 'quoted'"},
      {"%noun %", "%noun %"},
      {"%noun %\xC3\xA9t\xC3\xA9-2", "\xC3\xA9t\xC3\xA9-2"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(read_access_code_output(c.out), c.code);
  }
}

TEST(ClickOutput, TheVersionsReader) {
  struct Case {
    const char* out;
    AllVersions versions;
  };
  // 4294967295 is the largest number kept, and one more becomes 0. The superscript two is
  // collected as a numeric character but makes the whole number 0, even after "12". Versions that
  // are not printed stay at their defaults.
  const Case cases[] = {
      {"[0 %avow 0 %noun [%vere '~.3.1' 0] [%zuse 409] [%lull 321] [%arvo 235] [%hoon 137] "
       "[%nock 4] 0]",
       {"3.1", 409, 321, 235, 137, 4}},
      {"'~.3.1-rc2' [%zuse   410]", {"3.1", 410, 0, 0, 0, 0}},
      {"'~. 3.1' [%zuse 4294967295] [%lull 4294967296]", {"", 4294967295u, 0, 0, 0, 0}},
      {"[%zuse \xC2\xB2] [%lull 12\xC2\xB2]", {"", 0, 0, 0, 0, 0}},
      {"[%zuse] nothing", {"", 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(read_all_versions_output(c.out), c.versions);
  }
  // Compared as text because the order of the keys is part of the reply.
  EXPECT_EQ(to_json(AllVersions{"3.1", 1, 2, 3, 4, 5}).dump(),
            R"({"vere":"3.1","zuse":1,"lull":2,"arvo":3,"hoon":4,"nock":5})");
}

TEST(ClickOutput, TheKelvinReader) {
  struct Case {
    const char* out;
    const char* kelvin;
  };
  // The second case has a "[%zuse" on each side of the kelvin marker, and only the later one
  // counts. In the last one the superscript two survives, since this reader answers text.
  const Case cases[] = {
      {"'%base  /sys/kelvin: [%zuse 409] [%lull 321]'", "409"},
      {"[%zuse 1] /sys/kelvin:\n  [%zuse  \t410]", "410"},
      {"  /sys/kelvin: [%lull 321] \n", "/sys/kelvin: [%lull 321]"},
      {"[%zuse 409]", "[%zuse 409]"},
      {"/sys/kelvin: [%zuse \xC2\xB2]", "\xC2\xB2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(read_kelvin_output(c.out), c.kelvin);
  }
}

TEST(ClickOutput, TheCharacterFilters) {
  // The literal is split because a hex escape takes in every hex digit that follows: "\xB2" and
  // "3" in one piece would be read as a single escape.
  EXPECT_EQ(take_numeric_prefix("12\xC2\xB2"
                                "3x"),
            "12\xC2\xB2"
            "3");
  EXPECT_EQ(take_numeric_prefix("ab12", 2), "12");
  EXPECT_EQ(take_version_prefix("3.1.0-rc"), "3.1.0");
  EXPECT_EQ(take_version_prefix(" 3.1"), "");
  EXPECT_EQ(take_term_chars("%abc-1 x", 1), "abc-1");
  // Skipping counts characters, not bytes: one two-byte letter is dropped and the other is kept.
  EXPECT_EQ(take_term_chars("\xC3\xA9\xC3\xA9"
                            "ab",
                            1),
            "\xC3\xA9"
            "ab");
  EXPECT_EQ(take_term_chars("%", 1), "");
}

}  // namespace
}  // namespace zorvek::channels

/*
 * Checks path identities and `resolve_existing` against folders and links made in a scratch
 * folder, and `at_or_inside` on plain texts without the disk. The tables run in loops under
 * SCOPED_TRACE, so a failure names its row. A system may refuse to make links, so the tests that
 * need them try first and skip, wholly or for those rows, when that fails. Where systems differ,
 * `testing::on_windows()` picks the expected result at run time.
 */
#include "platform/path_identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

namespace fs = std::filesystem;

TEST(PathIdentity, EverySpellingOfOneFolderIsOneIdentity) {
  testing::TempDir dir;
  const fs::path ships = dir.path() / "ships";
  fs::create_directories(ships / "zod");
  const std::string root = base::path_to_utf8(ships);
  const std::string zod = path_identity(root + "/zod");
  struct Case {
    const char* what;
    std::string spelling;
  };
  // `later` is never made. For `zod/later/..` the existing part `zod` is resolved, the rest is
  // appended and folded as text to `zod/`, and dropping the trailing separator leaves `zod`.
  const Case same[] = {
      {"trailing separator", root + "/zod/"},
      {"two trailing separators", root + "/zod//"},
      {"doubled separator", root + "//zod"},
      {"a dot", root + "/./zod"},
      {"a way up and back", root + "/zod/../zod"},
      {"a folder that does not exist yet, then up", root + "/zod/later/.."},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(path_identity(c.spelling), zod);
  }
  // A sibling that shares the whole text as its prefix, a child and the parent must stay apart, so
  // an identity that folds too much fails here.
  EXPECT_NE(path_identity(root + "/zod2"), zod);
  EXPECT_NE(path_identity(root + "/zod/inner"), zod);
  EXPECT_NE(path_identity(root), zod);
  EXPECT_EQ(path_identity(""), "");
  EXPECT_FALSE(zod.ends_with('/') || zod.ends_with('\\'));
}

TEST(PathIdentity, ALinkToTheFolderIsTheFolder) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "ships" / "zod");
  std::error_code ec;
  fs::create_directory_symlink(dir.path() / "ships" / "zod", dir.path() / "link", ec);
  // The error_code form turns a refused link into a skip instead of an exception.
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  const std::string real = path_identity(base::path_to_utf8(dir.path() / "ships" / "zod"));
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link")), real);
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link") + "/"), real);
  // A folder below the link that does not exist yet is named through the resolved link.
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link" / "new")),
            path_identity(base::path_to_utf8(dir.path() / "ships" / "zod" / "new")));
}

TEST(PathIdentity, ARelativePathIsTakenFromTheWorkingFolder) {
  // `some-pier` need not exist: the path is made absolute before links are resolved, so both
  // spellings meet the one built by hand.
  const std::string here = path_identity(base::path_to_utf8(fs::current_path() / "some-pier"));
  EXPECT_EQ(path_identity("some-pier"), here);
  EXPECT_EQ(path_identity("./some-pier/"), here);
}

TEST(PathIdentity, LetterCaseAndSlashKindCountOnlyWhereTheSystemTellsThemApart) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "Ships" / "Zod");
  const std::string root = base::path_to_utf8(dir.path());
  // Only `Ships/Zod` is made, so where letter case counts the second path is missing and keeps its
  // spelling.
  const bool same_case = path_identity(root + "/Ships/Zod") == path_identity(root + "/ships/ZOD");
  const bool same_slash =
      path_identity(root + "/Ships/Zod") == path_identity(root + "\\Ships\\Zod");
  if (testing::on_windows()) {
    EXPECT_TRUE(same_case);
    EXPECT_TRUE(same_slash);
  } else {
    EXPECT_FALSE(same_case);
    EXPECT_FALSE(same_slash) << "a backslash is a letter of a Linux file name";
  }
}

TEST(ResolveExisting, TheSystemFollowsEveryLinkAndEveryWayUp) {
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  fs::create_directories(base / "ships" / "zod");
  fs::create_directories(base / "far" / "deep");
  std::error_code ec;
  // `ships/link` leads to `far/deep`, so the system takes `ships/link/..` to `far`, while folding
  // the text would give `ships`.
  fs::create_directory_symlink(base / "far" / "deep", base / "ships" / "link", ec);
  // Kept now, because the next call overwrites `ec`.
  const bool links = !ec;
  // A link that names itself can never be followed to a folder.
  if (links) fs::create_directory_symlink(base / "loop", base / "loop", ec);
  const std::string root = base::path_to_utf8(base);
  const std::string zod = base::path_to_utf8(base / "ships" / "zod");
  const std::string far = base::path_to_utf8(base / "far");

  struct Case {
    const char* what;
    std::string path;
    bool needs_links;
    std::optional<std::string> place;  // nothing: nothing is there
    // When set, `place` is not looked at.
    bool error;
  };
  const Case cases[] = {
      {"a plain folder", zod, false, zod, false},
      {"a trailing separator", zod + "/", false, zod, false},
      {"a doubled separator and a dot", root + "/ships//./zod", false, zod, false},
      {"a way up through folders that exist", root + "/ships/zod/../zod", false, zod, false},
      {"up from where a link leads, not from the link", root + "/ships/link/..", true, far, false},
      {"a link loop", root + "/loop/..", true, std::nullopt, true},
      {"nothing there", root + "/ships/missing", false, std::nullopt, false},
      {"nothing below a missing folder", root + "/gone/ships/zod", false, std::nullopt, false},
      // Windows folds a way up in the text before it looks at a single folder, so there the
      // system's answer is the folder above; elsewhere the missing folder is the system's error.
      {"a missing folder before a way up", root + "/ships/missing/..", false,
       testing::on_windows() ? std::optional<std::string>(base::path_to_utf8(base / "ships"))
                             : std::nullopt,
       !testing::on_windows()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_links && !links) continue;
    const auto got = resolve_existing(c.path);
    if (c.error) {
      // The message is built only when the assertion fails, and then `got` does hold an optional;
      // `value_or` covers an empty one.
      ASSERT_FALSE(got.has_value()) << got->value_or("nothing");
      EXPECT_NE(got.error().find("(os error "), std::string::npos) << got.error();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error();
    // Two layers: the outer value says the lookup gave no error, the inner one whether anything is
    // there.
    if (!c.place) {
      EXPECT_FALSE(got->has_value()) << **got;
      continue;
    }
    ASSERT_TRUE(got->has_value());
    // Compared as identities, so a different letter case or slash kind on Windows does not matter.
    EXPECT_EQ(path_identity(**got), path_identity(*c.place));
    // Checked on the raw answer, since `path_identity` drops trailing separators itself and would
    // hide one.
    EXPECT_FALSE((*got)->ends_with('/') || (*got)->ends_with('\\'));
  }
  // Stands after the loop because a skip leaves the test at once; the rows without links have been
  // checked by then.
  if (!links) GTEST_SKIP() << "this system makes no links here: the link cases did not run";
}

TEST(ResolveExisting, ALoopIsTheSystemsLoopError) {
  testing::TempDir dir;
  std::error_code ec;
  fs::create_directory_symlink(dir.path() / "b", dir.path() / "a", ec);
  // Made only if the first link worked, so `ec` still holds the first failure for the skip
  // message.
  if (!ec) fs::create_directory_symlink(dir.path() / "a", dir.path() / "b", ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  // The loop lies in the middle of the path: `a` leads to `b` and back, so `x` is never reached.
  const auto got = resolve_existing(base::path_to_utf8(dir.path() / "a" / "x"));
  ASSERT_FALSE(got.has_value());
  if (testing::on_windows()) {
    EXPECT_NE(got.error().find("(os error "), std::string::npos) << got.error();
  } else {
    // `make_error_code` gives the generic category, so the expected text is built from the
    // library's own message and number.
    EXPECT_EQ(got.error(),
              os_error_text(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
  }
}

TEST(ResolveExisting, ARelativePathIsTakenFromTheWorkingFolder) {
  const auto here = resolve_existing(".");
  ASSERT_TRUE(here.has_value()) << here.error();
  ASSERT_TRUE(here->has_value());
  EXPECT_EQ(path_identity(**here), path_identity(base::path_to_utf8(fs::current_path())));
}

TEST(AtOrInside, GoesByWholeParts) {
  struct Case {
    const char* inner;
    const char* outer;
    bool inside;
  };
  // `/a/b` has 4 characters, so for `/a/bc` the character at index 4 is `c`, no separator, and the
  // answer is false. An outer text that ends in a separator is accepted before that look. The
  // empty outer needs its own refusal, as every text starts with it.
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b/c", "/a/b", true},
      {"/a/b/c", "/a/b/", true},
      {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},
      {"/x/b", "/a/b", false},
      {"/a/b/c/d", "/", true},
      {"/a/b", "", false},
      {"c:/ships/zod", "c:/ships", true},
      {"c:\\ships\\zod", "c:\\ships", true},
      {"c:/ships-2", "c:/ships", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
    EXPECT_EQ(at_or_inside(c.inner, c.outer), c.inside);
  }
}

}  // namespace
}  // namespace zorvek::platform

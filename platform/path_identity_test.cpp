#include "platform/path_identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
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
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  const std::string real = path_identity(base::path_to_utf8(dir.path() / "ships" / "zod"));
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link")), real);
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link") + "/"), real);
  // A folder below the link that does not exist yet is named through the resolved link.
  EXPECT_EQ(path_identity(base::path_to_utf8(dir.path() / "link" / "new")),
            path_identity(base::path_to_utf8(dir.path() / "ships" / "zod" / "new")));
}

TEST(PathIdentity, ARelativePathIsTakenFromTheWorkingFolder) {
  const std::string here = path_identity(base::path_to_utf8(fs::current_path() / "some-pier"));
  EXPECT_EQ(path_identity("some-pier"), here);
  EXPECT_EQ(path_identity("./some-pier/"), here);
}

TEST(PathIdentity, LetterCaseAndSlashKindCountOnlyWhereTheSystemTellsThemApart) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "Ships" / "Zod");
  const std::string root = base::path_to_utf8(dir.path());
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

}  // namespace
}  // namespace zorvek::platform

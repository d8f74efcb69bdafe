#include "platform/remove_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/path_text.hpp"
#include "platform/internal/not_a_folder.hpp"
#include "platform/internal/tree_walk.hpp"
#include "platform/os_error.hpp"
#include "platform/run_capture.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

namespace fs = std::filesystem;

// Runs `undo` at the end of the scope, so a test that fails half way still unmounts and unlocks.
class AtEnd {
 public:
  explicit AtEnd(std::function<void()> undo) : undo_(std::move(undo)) {}
  ~AtEnd() {
    if (undo_) undo_();
  }
  AtEnd(const AtEnd&) = delete;
  AtEnd& operator=(const AtEnd&) = delete;

 private:
  std::function<void()> undo_;
};

// A pier-like folder: its `.urb` with files and folders, and things beside it.
void make_pier(const fs::path& pier) {
  testing::write_file(pier / ".urb" / "log" / "0i0" / "data.mdb", "log");
  testing::write_file(pier / ".urb" / "put" / "x", "x");
  testing::write_file(pier / ".run", "runtime");
  testing::write_file(pier / "sub" / "deeper" / "file", "f");
  fs::create_directories(pier / "empty");
}

bool links_work(const fs::path& scratch) {
  std::error_code ec;
  fs::create_directory_symlink(scratch, scratch / "probe-link", ec);
  if (ec) return false;
  fs::remove(scratch / "probe-link", ec);
  return true;
}

TEST(RemoveDirAllLast, EverythingGoesOnSuccess) {
  testing::TempDir dir;
  const fs::path pier = dir.path() / "zod";
  make_pier(pier);
  const auto removed = remove_dir_all_last(pier, ".urb");
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(pier));
  EXPECT_TRUE(fs::exists(dir.path())) << "only the folder itself goes";
}

TEST(RemoveDirAllLast, AFolderWithoutTheLastEntryGoesToo) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "plain" / "a" / "b", "b");
  const auto removed = remove_dir_all_last(dir.path() / "plain", ".urb");
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(dir.path() / "plain"));
}

TEST(RemoveDirAllLast, LinksInsideGoAsLinksAndWhatTheyLeadToStays) {
  testing::TempDir dir;
  if (!links_work(dir.path())) GTEST_SKIP() << "this system makes no links here";
  const fs::path outside = dir.path() / "outside";
  testing::write_file(outside / "keep" / "precious", "keep me");
  testing::write_file(outside / "file", "keep me too");
  const fs::path pier = dir.path() / "zod";
  make_pier(pier);
  fs::create_directory_symlink(outside, pier / "folder-link");
  fs::create_directory_symlink(outside / "keep", pier / ".urb" / "inner-link");
  fs::create_symlink(outside / "file", pier / "file-link");
  fs::create_symlink(dir.path() / "nowhere", pier / "dangling");
  const auto removed = remove_dir_all_last(pier, ".urb");
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(pier)));
  EXPECT_EQ(testing::read_file(outside / "keep" / "precious"), "keep me");
  EXPECT_EQ(testing::read_file(outside / "file"), "keep me too");
}

TEST(RemoveDirAllLast, ALinkAtThePathGoesAsALinkAndAFileStays) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "a-file", "data");
  const auto file = remove_dir_all_last(dir.path() / "a-file", ".urb");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), os_error_text(internal::kNotAFolderError));
  EXPECT_EQ(testing::read_file(dir.path() / "a-file"), "data");

  const auto missing = remove_dir_all_last(dir.path() / "missing", ".urb");
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();

  if (!links_work(dir.path())) GTEST_SKIP() << "this system makes no links here";
  const fs::path pier = dir.path() / "zod";
  make_pier(pier);
  for (const std::string spelling : {"link", "link/"}) {
    SCOPED_TRACE(spelling);
    fs::create_directory_symlink(pier, dir.path() / "link");
    const auto removed = remove_dir_all_last(
        base::path_from_utf8(base::path_to_utf8(dir.path()) + "/" + spelling), ".urb");
    ASSERT_TRUE(removed.has_value()) << removed.error();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "link")));
    EXPECT_TRUE(fs::exists(pier / ".urb" / "put" / "x")) << "what the link leads to stays";
  }
}

// Makes `file` impossible for this process to remove, or answers why it cannot.
std::optional<std::string> make_undeletable(const fs::path& file, std::function<void()>& undo) {
  if (testing::on_windows()) {
    // A read-only file is refused by the system's delete.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    undo = [file] {
      std::error_code ec;
      fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, ec);
    };
    return std::nullopt;
  }
  // The immutable flag holds even against root, where folder permissions do not.
  if (auto flagged = run_capture({"chattr", "+i", file.string()});
      flagged && flagged->exit_code == 0) {
    undo = [file] { (void)run_capture({"chattr", "-i", file.string()}); };
    return std::nullopt;
  }
  const fs::path folder = file.parent_path();
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  undo = [folder] {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  };
  std::error_code ec;
  if (fs::create_directory(folder / "probe", ec)) {
    fs::remove(folder / "probe", ec);
    return "this user removes files whatever the permissions (root), and the file system has no "
           "immutable flag";
  }
  return std::nullopt;
}

TEST(RemoveDirAllLast, TheLastEntryOutlivesAFailureInASibling) {
  testing::TempDir dir;
  const fs::path pier = dir.path() / "zod";
  make_pier(pier);
  const fs::path stuck = pier / "sub" / "deeper" / "file";
  std::function<void()> undo;
  const auto why = make_undeletable(stuck, undo);
  AtEnd restore(undo);
  if (why) GTEST_SKIP() << *why;

  const auto removed = remove_dir_all_last(pier, ".urb");
  ASSERT_FALSE(removed.has_value());
  EXPECT_NE(removed.error().find("(os error "), std::string::npos)
      << "the system's text: " << removed.error();
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_TRUE(fs::exists(pier / ".urb" / "log" / "0i0" / "data.mdb"))
      << "the pier's .urb goes only after everything else";
}

// Mounts something at `where`, or answers why this machine cannot.
std::optional<std::string> mount_at(const std::vector<std::string>& command) {
  auto mounted = run_capture(command);
  if (!mounted) return "mount cannot start: " + mounted.error();
  if (mounted->exit_code != 0) return "mounting needs rights this test lacks: " + mounted->err;
  return std::nullopt;
}

TEST(RemoveDirAllLast, AMountInsideIsListedAndNeverEntered) {
  if (testing::on_windows()) GTEST_SKIP() << "making a mount point needs a volume to mount";
  testing::TempDir dir;
  const fs::path pier = fs::canonical(dir.path()) / "zod";
  make_pier(pier);
  testing::write_file(dir.path() / "source" / "theirs", "not the pier's");
  struct Case {
    const char* what;
    std::vector<std::string> command;
  };
  const std::string point = (pier / "mnt").string();
  const Case cases[] = {
      {"a file system of its own", {"mount", "-t", "tmpfs", "tmpfs", point}},
      {"a folder of the same file system bound here",
       {"mount", "--bind", (dir.path() / "source").string(), point}},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directories(pier / "mnt");
    if (auto why = mount_at(c.command)) {
      std::cerr << c.what << ": " << *why;
      continue;
    }
    AtEnd unmount([&] { (void)run_capture({"umount", point}); });
    ++ran;
    testing::write_file(pier / "mnt" / "theirs", "not the pier's");

    const auto within = mount_points_within(pier);
    EXPECT_NE(std::ranges::find(within, point), within.end());
    EXPECT_EQ(mount_points_within(pier.string() + "/"), within);
    EXPECT_TRUE(mount_points_within(pier / "sub").empty());
    // A folder whose name only begins like the pier's holds none of its mounts.
    fs::create_directories(dir.path() / "z");
    const auto prefix = mount_points_within(fs::canonical(dir.path()) / "z");
    EXPECT_EQ(std::ranges::find(prefix, point), prefix.end());

    const auto removed = remove_dir_all_last(pier, ".urb");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), "another file system is mounted at " + point);
    EXPECT_EQ(testing::read_file(pier / "mnt" / "theirs"), "not the pier's");
    EXPECT_TRUE(fs::exists(pier / ".urb" / "put" / "x"));
  }
  if (ran == 0) GTEST_SKIP() << "nothing could be mounted here";
}

TEST(RemoveTreeParts, MountPointsOfTheMountTable) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "36 22 0:32 / /home/me/ships/my\\040zod/mnt rw - tmpfs tmpfs rw\n"
      "37 22 0:33 / /back\\134slash rw - tmpfs tmpfs rw\n"
      "38 22 0:34 / /odd\\04 rw - tmpfs tmpfs rw\n"
      "short line\n";
  EXPECT_EQ(
      internal::mountinfo_mount_points(table),
      (std::vector<std::string>{"/", "/home/me/ships/my zod/mnt", "/back\\slash", "/odd\\04"}));
}

TEST(RemoveTreeParts, AtOrWithinGoesByWholeParts) {
  struct Case {
    const char* inner;
    const char* folder;
    bool within;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true}, {"/a/b/c", "/a/b/", true},
      {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},    {"/x/b", "/a/b", false},
      {"/a/b/c/d", "/", true},  {"/a/b", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " in " + c.folder);
    EXPECT_EQ(internal::is_at_or_within(c.inner, c.folder), c.within);
  }
}

}  // namespace
}  // namespace zorvek::platform

/*
 * Tests the opening, searching and deleting of folders on real trees in scratch folders. Most
 * tests build a pier-like tree, open it by its resolved path, run a walk or a deletion, and then
 * look at what is left on disk, including things outside the tree that must survive. Links, mounts
 * and undeletable files depend on the system and the user's rights, so helpers try them first and
 * the tests skip or narrow themselves when they cannot be had.
 */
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
    // Calling an empty std::function throws, and an exception leaving a destructor ends the
    // program.
    if (undo_) undo_();
  }
  // A copy would run the same undo a second time.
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
  // A folder with no entries, so that the walks also meet one that has nothing to list.
  fs::create_directories(pier / "empty");
}

// Finds out by making a link, since some systems or users may not. The probe is removed again so
// that it does not turn up in the tree under test.
bool links_work(const fs::path& scratch) {
  std::error_code ec;
  fs::create_directory_symlink(scratch, scratch / "probe-link", ec);
  if (ec) return false;
  fs::remove(scratch / "probe-link", ec);
  return true;
}

// Deletes `folder` the way a pier's deletion does: opened once, then removed from the open folder.
std::expected<void, std::string> delete_folder(const fs::path& folder) {
  // The error of a failed opening is passed on unchanged, so callers see one kind of result for
  // both steps.
  auto opened = open_folder(folder);
  if (!opened) return std::unexpected(opened.error());
  return remove_open_folder(std::move(*opened), ".urb");
}

TEST(RemoveOpenFolder, EverythingGoesOnSuccess) {
  testing::TempDir dir;
  // The temporary folder's own path may run through a link, which open_folder refuses, so the
  // tests build on the resolved path.
  const fs::path base = fs::canonical(dir.path());
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"a pier", make_pier},
      {"a folder without the last entry",
       [](const fs::path& folder) { testing::write_file(folder / "a" / "b", "b"); }},
      {"an empty folder", [](const fs::path& folder) { fs::create_directories(folder); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = base / "zod";
    c.make(folder);
    // The second spelling ends in a separator; path_text has to come out the same for both.
    for (const fs::path& spelling : {folder, fs::path(folder.string() + "/")}) {
      SCOPED_TRACE(spelling.string());
      // The first spelling's pass deleted the folder, so it is built again for the second.
      if (!fs::exists(folder)) c.make(folder);
      auto opened = open_folder(spelling);
      ASSERT_TRUE(opened.has_value()) << opened.error();
      EXPECT_EQ(opened->path_text(), base::path_to_utf8(folder));
      const auto removed = remove_open_folder(std::move(*opened), ".urb");
      ASSERT_TRUE(removed.has_value()) << removed.error();
      // symlink_status looks at the entry itself, so even a dangling link left at the path would
      // count as still there.
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
      EXPECT_TRUE(fs::exists(base)) << "only the folder itself goes";
    }
  }
}

TEST(RemoveOpenFolder, LinksInsideGoAsLinksAndWhatTheyLeadToStays) {
  testing::TempDir dir;
  if (!links_work(dir.path())) GTEST_SKIP() << "this system makes no links here";
  const fs::path base = fs::canonical(dir.path());
  const fs::path outside = base / "outside";
  testing::write_file(outside / "keep" / "precious", "keep me");
  testing::write_file(outside / "file", "keep me too");
  const fs::path pier = base / "zod";
  make_pier(pier);
  // Four kinds of link: to a folder, to a folder from inside `.urb`, to a file, and to nothing.
  // The one in `.urb` matters because that entry is deleted separately, after the rest.
  fs::create_directory_symlink(outside, pier / "folder-link");
  fs::create_directory_symlink(outside / "keep", pier / ".urb" / "inner-link");
  fs::create_symlink(outside / "file", pier / "file-link");
  fs::create_symlink(base / "nowhere", pier / "dangling");
  const auto removed = delete_folder(pier);
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(pier)));
  // Reading the contents back shows that the targets were neither removed nor emptied through the
  // links.
  EXPECT_EQ(testing::read_file(outside / "keep" / "precious"), "keep me");
  EXPECT_EQ(testing::read_file(outside / "file"), "keep me too");
}

TEST(OpenFolder, ALinkAnywhereOnThePathIsRefusedAndNothingGoes) {
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const fs::path pier = base / "real" / "ships" / "zod";
  make_pier(pier);
  testing::write_file(base / "a-file", "data");
  struct Case {
    const char* what;
    fs::path path;
    std::optional<std::string> error;  // the exact text where one is fixed
  };
  // The path with `..` leads to a pier that exists, so its refusal comes from the spelling and not
  // from a missing folder. Where no exact text is fixed, the loop checks just the form of the
  // message.
  std::vector<Case> cases = {
      {"a file", base / "a-file", os_error_text(internal::kNotAFolderError)},
      {"a file on the way", base / "a-file" / "zod", os_error_text(internal::kNotAFolderError)},
      {"nothing there", base / "missing", std::nullopt},
      {"a relative path", "real/ships/zod", std::nullopt},
      {"a path with ..", base / "real" / "ships" / ".." / "ships" / "zod", std::nullopt},
  };
  const bool links = links_work(base);
  if (links) {
    fs::create_directory_symlink(pier, base / "pier-link");
    fs::create_directory_symlink(base / "real", base / "real-link");
    fs::create_directory_symlink(base / "real" / "ships", base / "real" / "ships-link");
    cases.push_back({"a link at the folder", base / "pier-link", std::nullopt});
    // On POSIX systems a trailing separator makes path lookup follow a final link, so this
    // spelling could slip past a check that the plain one meets.
    cases.push_back({"a link at the folder, with a trailing separator",
                     fs::path((base / "pier-link").string() + "/"), std::nullopt});
    cases.push_back(
        {"a link at the top of the path", base / "real-link" / "ships" / "zod", std::nullopt});
    cases.push_back({"a link at the parent", base / "real" / "ships-link" / "zod", std::nullopt});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto opened = open_folder(c.path);
    ASSERT_FALSE(opened.has_value());
    // Each refusal has to carry the system's numbered error text, whichever part of the path
    // caused it.
    EXPECT_NE(opened.error().find("(os error "), std::string::npos) << opened.error();
    if (c.error) {
      EXPECT_EQ(opened.error(), *c.error);
    }
  }
  EXPECT_EQ(testing::read_file(base / "a-file"), "data");
  EXPECT_TRUE(fs::exists(pier / ".urb" / "put" / "x"));
  EXPECT_TRUE(fs::exists(pier / "sub" / "deeper" / "file"));
  if (links) {
    // is_symlink does not follow the link, so this fails if a link was removed or replaced by a
    // real folder.
    for (const char* link : {"pier-link", "real-link", "real/ships-link"}) {
      EXPECT_TRUE(fs::is_symlink(base / link)) << link << ": a link is never removed for a folder";
    }
  } else {
    std::cerr << "links cannot be made here: the link cases did not run\n";
  }
}

TEST(OpenFolder, StaysTheFolderThatWasOpenedAndLeavesAReplacementAlone) {
  if (testing::on_windows()) GTEST_SKIP() << "an open folder cannot be renamed on Windows";
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const fs::path pier = base / "zod";
  make_pier(pier);
  // Opened before the rename below: the handle has to keep hold of this folder while its path
  // comes to name another.
  auto opened = open_folder(pier);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  // The opened folder moves away and another takes its place at the path.
  fs::rename(pier, base / "moved");
  testing::write_file(pier / "canary", "not the opened folder's");
  // The replacement holds no `.urb`, so finding one proves that the walk went through the open
  // handle and not through the path.
  const auto holding = folders_holding(*opened, ".urb");
  ASSERT_TRUE(holding.has_value()) << holding.error();
  EXPECT_EQ(*holding, std::vector<std::string>{base::path_to_utf8(pier)})
      << "what it finds is in the opened folder, named by the path it was opened by";
  const auto removed = remove_open_folder(std::move(*opened), ".urb");
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error(),
            "folder " + base::path_to_utf8(pier) + " was replaced while it was walked");
  // The entry at the path now names a different folder, so the removal has to leave it and its
  // contents alone.
  EXPECT_EQ(testing::read_file(pier / "canary"), "not the opened folder's");
}

TEST(FoldersHolding, FindsEveryPierWithoutEnteringOneOrFollowingALink) {
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const fs::path top = base / "ships";
  make_pier(top);
  make_pier(top / "sub" / "inner-pier");
  make_pier(top / "a" / "b" / "c" / "deep-pier");
  // Inside a `.urb` nothing is looked for; a file of that name is no pier's.
  make_pier(top / ".urb" / "not-walked");
  testing::write_file(top / "plain" / ".urb", "a file");
  fs::create_directories(top / "empty");
  // A real pier outside the tree, reachable from it through the link below; it would show up in
  // the answer if links were followed.
  make_pier(base / "outside" / "elsewhere");
  if (links_work(base)) fs::create_directory_symlink(base / "outside", top / "outside-link");

  auto opened = open_folder(top);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const auto holding = folders_holding(*opened, ".urb");
  ASSERT_TRUE(holding.has_value()) << holding.error();
  const std::string text = base::path_to_utf8(top);
  // The order between siblings is not fixed, so the test checks that the top folder comes first
  // and sorts the rest before comparing.
  EXPECT_EQ(holding->front(), text) << "the folder itself before what is inside it";
  auto sorted = *holding;
  std::ranges::sort(sorted);
  EXPECT_EQ(sorted,
            (std::vector<std::string>{text, base::path_to_utf8(top / "a" / "b" / "c" / "deep-pier"),
                                      base::path_to_utf8(top / "sub" / "inner-pier")}));
  // A walk must not use up the handle: a second one has to start from the beginning and give the
  // same list.
  EXPECT_EQ(folders_holding(*opened, ".urb"), holding) << "the open folder walks again";

  auto plain = open_folder(top / "empty");
  ASSERT_TRUE(plain.has_value()) << plain.error();
  // Finding no marker is a success with an empty list, not an error.
  EXPECT_EQ(folders_holding(*plain, ".urb"), std::vector<std::string>{});
}

// Makes `file` impossible for this process to remove, or answers why it cannot.
std::optional<std::string> make_undeletable(const fs::path& file, std::function<void()>& undo) {
  if (testing::on_windows()) {
    // A read-only file is refused by the system's delete.
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Captures the path by value, because the undo runs after this function has returned.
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
  // Without the flag, write permission is taken from the parent folder, since on POSIX systems
  // that is what removing an entry needs, not permission on the file.
  const fs::path folder = file.parent_path();
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Set before the probe, so the permissions can be put back even when the answer is that the file
  // stays removable.
  undo = [folder] {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  };
  std::error_code ec;
  // Creating an entry needs the same right as removing one. If the probe succeeds, the permissions
  // do not bind this user and the test would prove nothing.
  if (fs::create_directory(folder / "probe", ec)) {
    fs::remove(folder / "probe", ec);
    return "this user removes files whatever the permissions (root), and the file system has no "
           "immutable flag";
  }
  return std::nullopt;
}

TEST(RemoveOpenFolder, TheLastEntryOutlivesAFailureInASibling) {
  testing::TempDir dir;
  const fs::path pier = dir.path() / "zod";
  make_pier(pier);
  const fs::path stuck = pier / "sub" / "deeper" / "file";
  std::function<void()> undo;
  const auto why = make_undeletable(stuck, undo);
  // Built before the skip, so that skipping restores the permissions too. It is declared after
  // `dir` and so destroyed first, which lets the scratch folder be cleaned up afterwards.
  AtEnd restore(undo);
  if (why) GTEST_SKIP() << *why;

  const auto removed = delete_folder(pier);
  ASSERT_FALSE(removed.has_value());
  EXPECT_NE(removed.error().find("(os error "), std::string::npos)
      << "the system's text: " << removed.error();
  // The stuck file lies in `sub`, beside `.urb`. The deletion has to stop there with `.urb` still
  // complete, so that the folder can still be recognised as a pier.
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_TRUE(fs::exists(pier / ".urb" / "log" / "0i0" / "data.mdb"))
      << "the pier's .urb goes only after everything else";
}

// Mounts something at `where`, or answers why this machine cannot.
std::optional<std::string> mount_at(const std::vector<std::string>& command) {
  auto mounted = run_capture(command);
  // Two different failures: the command could not be started at all, or it ran and was refused.
  if (!mounted) return "mount cannot start: " + mounted.error();
  if (mounted->exit_code != 0) return "mounting needs rights this test lacks: " + mounted->err;
  return std::nullopt;
}

TEST(RemoveOpenFolder, AMountAtOrInsideIsListedAndNeverEntered) {
  if (testing::on_windows()) GTEST_SKIP() << "making a mount point needs a volume to mount";
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const fs::path pier = base / "zod";
  testing::write_file(base / "source" / "theirs", "not the pier's");
  struct Case {
    const char* what;
    fs::path point;
    std::vector<std::string> command;
  };
  const auto tmpfs_at = [](const fs::path& point) {
    return std::vector<std::string>{"mount", "-t", "tmpfs", "tmpfs", point.string()};
  };
  // The bind mount has the same device number as the pier, so comparing devices alone would miss
  // it. In the last case the mount covers the pier's folder itself.
  const Case cases[] = {
      {"a file system of its own inside", pier / "mnt", tmpfs_at(pier / "mnt")},
      {"a folder of the same file system bound inside",
       pier / "mnt",
       {"mount", "--bind", (base / "source").string(), (pier / "mnt").string()}},
      {"a file system of its own at the folder itself", pier, tmpfs_at(pier)},
  };
  int ran = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A mount needs an existing folder; for the inner points this creates the pier as well.
    fs::create_directories(c.point);
    if (auto why = mount_at(c.command)) {
      std::cerr << c.what << ": " << *why;
      continue;
    }
    const std::string point = c.point.string();
    // Runs at the end of each round, before the next case uses the same paths. Unmounting comes
    // first, so that remove_all clears the pier's own folder and does not work through the mount.
    AtEnd unmount([&] {
      (void)run_capture({"umount", point});
      std::error_code ec;
      fs::remove_all(pier, ec);
    });
    ++ran;
    // Filled after mounting, because a mount hides what its folder held before. In the last case
    // the whole pier therefore lies on the mounted file system.
    make_pier(pier);
    // Through the bind mount this writes to the source folder's file, with the text it already
    // has.
    testing::write_file(pier / "mnt" / "theirs", "not the pier's");

    const auto within = mount_points_within(pier);
    EXPECT_NE(std::ranges::find(within, point), within.end());
    // A trailing separator must not change which mount points count as inside.
    EXPECT_EQ(mount_points_within(pier.string() + "/"), within);
    EXPECT_TRUE(mount_points_within(pier / "sub").empty());
    // A folder whose name only begins like the pier's holds none of its mounts.
    fs::create_directories(base / "z");
    // "z" is a prefix of "zod" as text but not as a path, so matching must stop at whole path
    // parts.
    const auto prefix = mount_points_within(base / "z");
    EXPECT_EQ(std::ranges::find(prefix, point), prefix.end());

    // The refusal asked before a deletion and the deletion's own stop say the same.
    const std::string refusal = "another file system is mounted at " + point;
    EXPECT_EQ(mounted_at_refusal(pier), refusal);
    EXPECT_EQ(mounted_at_refusal(pier / "sub"), std::nullopt);
    // Called without heeding the refusal above, to show that the deletion stops by itself and
    // leaves both the mounted file and `.urb` in place.
    const auto removed = delete_folder(pier);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), refusal);
    EXPECT_EQ(testing::read_file(pier / "mnt" / "theirs"), "not the pier's");
    EXPECT_TRUE(fs::exists(pier / ".urb" / "put" / "x"));
  }
  // With no case run, the test reports a skip instead of a pass that checked nothing.
  if (ran == 0) GTEST_SKIP() << "nothing could be mounted here";
}

TEST(RemoveTreeParts, MountPointsOfTheMountTable) {
  // The doubled backslashes are C++ escapes, so the parser sees \040 and \134. The latter is 1 *
  // 64 + 3 * 8 + 4 = 92, a backslash. The \04 has just two digits before the field ends and stays
  // as written, and the last line has two fields, too few to yield a mount point.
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

}  // namespace
}  // namespace zorvek::platform

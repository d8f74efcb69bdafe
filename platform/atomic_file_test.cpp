#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include "platform/current_process.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

using testing::read_file;
using testing::scratch_dir;

int entries_in(const std::filesystem::path& dir) {
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  return entries;
}

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFile) {
  auto dir = scratch_dir("atomic-replace");
  auto file = dir / "a.json";
  ASSERT_TRUE(write_file_atomic(file, "a much longer first content\n"));
  ASSERT_TRUE(write_file_atomic(file, "[]"));
  EXPECT_EQ(read_file(file), "[]");
  EXPECT_EQ(entries_in(dir), 1);
}

TEST(WriteFileAtomic, MissingFolderFailsAndCreatesNothing) {
  auto dir = scratch_dir("atomic-missing");
  auto result = write_file_atomic(dir / "nope" / "a.json", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "nope"));
}

// A process that ran with our id before (ids are reused) may have left temporaries under every
// name a counter would give: the write takes a name of its own and leaves theirs alone.
TEST(WriteFileAtomic, TemporariesLeftUnderThisProcessIdDoNotStopAWrite) {
  auto dir = scratch_dir("atomic-reused-pid");
  const auto pid = current_process_id();
  for (int n = 0; n < 200; ++n) {
    testing::write_file(dir / (".a.json." + std::to_string(pid) + "." + std::to_string(n) + ".tmp"),
                        "left");
  }
  ASSERT_TRUE(write_file_atomic(dir / "a.json", "[]"));
  EXPECT_EQ(read_file(dir / "a.json"), "[]");
  EXPECT_EQ(entries_in(dir), 201);
}

TEST(RemoveStaleTemporaries, OnlyThoseOfProcessesThatNoLongerRun) {
  auto dir = scratch_dir("atomic-stale");
  const std::string self = std::to_string(current_process_id());
  const std::string dead = "4294967280";  // no running process has this id
  const std::vector<std::string> stale = {
      ".zorvek_ships.json." + dead + ".00ff00ff00ff00ff.tmp",
      ".zorvek_schedules.json." + dead + ".7.tmp",
  };
  const std::vector<std::string> kept = {
      ".zorvek_ships.json." + self + ".0123456789abcdef.tmp",  // ours, maybe being written
      "zorvek_ships.json",
      ".zorvek_ships.json.tmp",
      ".x." + dead + ".tmp",  // not a temporary's name: no tag
      "a." + dead + ".1.tmp",
      ".zorvek_ships.json.12ab.1.tmp",
  };
  for (const auto& name : stale) testing::write_file(dir / name, "x");
  for (const auto& name : kept) testing::write_file(dir / name, "x");
  std::filesystem::create_directories(dir / (".folder." + dead + ".1.tmp"));

  remove_stale_temporaries(dir);
  for (const auto& name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / (".folder." + dead + ".1.tmp"))) << "never a folder";
  remove_stale_temporaries(dir / "missing");
}

TEST(TemporaryName, NamesTheOwner) {
  EXPECT_EQ(internal::temporary_owner(internal::temporary_name("a.json", 4242, 0xbeef)), 4242u);
  EXPECT_EQ(internal::temporary_name("a.json", 1, 0xbeef), ".a.json.1.000000000000beef.tmp");
  EXPECT_NE(internal::random_tag(), internal::random_tag());
}

// The piecewise write shares the names and the exclusive create: nothing appears at the target
// until it is whole, and an unfinished one leaves nothing behind.
TEST(FileReplacement, PlacesTheFileWholeOrLeavesNothing) {
  auto dir = scratch_dir("atomic-replacement");
  const auto target = dir / "urbit";
  testing::write_file(target, "old");
  {
    auto file = FileReplacement::begin(target);
    ASSERT_TRUE(file) << file.error();
    file->out() << "half";
    EXPECT_EQ(read_file(target), "old");
  }
  EXPECT_EQ(entries_in(dir), 1) << "dropped before commit: the temporary is gone";
  auto file = FileReplacement::begin(target);
  ASSERT_TRUE(file) << file.error();
  file->out() << "new";
  ASSERT_TRUE(file->commit(FileReplacement::kExecutable));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(entries_in(dir), 1);
  EXPECT_FALSE(FileReplacement::begin(dir / "missing" / "urbit"));
}

// Sending the bytes on toward the disk while writing changes nothing of what lands, whether the
// file replaces another or is new, and a replacement dropped after it still leaves the old file.
TEST(FileReplacement, WritebackAlongTheWayKeepsTheBytesAndTheOldFile) {
  auto dir = scratch_dir("atomic-writeback");
  const std::string piece(64 * 1024, 'x');
  for (const bool replaces : {true, false}) {
    SCOPED_TRACE(replaces ? "replacing a file" : "a new file");
    const auto target = dir / (replaces ? "old" : "new");
    if (replaces) testing::write_file(target, "old");
    {
      auto dropped = FileReplacement::begin(target);
      ASSERT_TRUE(dropped) << dropped.error();
      dropped->out() << piece;
      dropped->start_writeback();
    }
    EXPECT_EQ(std::filesystem::exists(target), replaces);
    auto file = FileReplacement::begin(target);
    ASSERT_TRUE(file) << file.error();
    for (int i = 0; i < 4; ++i) {
      file->out() << piece;
      file->start_writeback();
    }
    file->out() << "end";
    ASSERT_TRUE(file->commit(FileReplacement::kPrivate));
    EXPECT_EQ(read_file(target), piece + piece + piece + piece + "end");
  }
  EXPECT_EQ(entries_in(dir), 2) << "no temporary is left";
}

}  // namespace
}  // namespace zorvek::platform

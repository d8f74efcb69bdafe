#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

using testing::read_file;
using testing::scratch_dir;

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFile) {
  auto dir = scratch_dir("atomic-replace");
  auto file = dir / "a.json";
  ASSERT_TRUE(write_file_atomic(file, "a much longer first content\n"));
  ASSERT_TRUE(write_file_atomic(file, "[]"));
  EXPECT_EQ(read_file(file), "[]");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, MissingFolderFailsAndCreatesNothing) {
  auto dir = scratch_dir("atomic-missing");
  auto result = write_file_atomic(dir / "nope" / "a.json", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "nope"));
}

}  // namespace
}  // namespace zorvek::platform

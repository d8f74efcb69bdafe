#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zorvek::platform {
namespace {

std::filesystem::path fresh_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WriteFileAtomic, ReplacesContentAndLeavesNoTemporaryFile) {
  auto dir = fresh_dir("zorvek-atomic-replace");
  auto file = dir / "a.json";
  ASSERT_TRUE(write_file_atomic(file, "a much longer first content\n"));
  ASSERT_TRUE(write_file_atomic(file, "[]"));
  EXPECT_EQ(read_all(file), "[]");
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WriteFileAtomic, MissingFolderFailsAndCreatesNothing) {
  auto dir = fresh_dir("zorvek-atomic-missing");
  auto result = write_file_atomic(dir / "nope" / "a.json", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("(os error "), std::string::npos) << result.error();
  EXPECT_FALSE(std::filesystem::exists(dir / "nope"));
}

}  // namespace
}  // namespace zorvek::platform

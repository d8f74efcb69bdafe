// A pipe or a device where a data file belongs is refused at once, never read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/read_file.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

TEST(ReadRegularFile, PipesAndDevicesAreNotRead) {
  auto dir = testing::scratch_dir("read-special");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero-link");
  for (const auto& path : {dir / "fifo", std::filesystem::path("/dev/zero"), dir / "zero-link"}) {
    SCOPED_TRACE(path);
    auto read = read_regular_file(path, 1 << 20);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "not a regular file");
  }
}

}  // namespace
}  // namespace zorvek::platform

/*
 * Checks on scratch files that read_regular_file returns exact bytes, counts its limit
 * inclusively, refuses folders, and treats a link at the path as its LinkAtPath argument says.
 */
#include "platform/read_file.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

TEST(ReadRegularFile, BytesWholeAndBounded) {
  auto dir = testing::scratch_dir("read-regular");
  // The length is given because construction from a plain C string would stop at the NUL after 2
  // characters; 2 + 1 + 9 makes 12.
  const std::string with_nul("[]\0 not json", 12);
  testing::write_file(dir / "a", with_nul);
  EXPECT_EQ(read_regular_file(dir / "a", 12).value(), with_nul) << "read by length";
  // One byte under the size is refused, while a limit equal to the size passes above.
  EXPECT_EQ(read_regular_file(dir / "a", 11).error(), "file is larger than 11 bytes");
  std::filesystem::create_directories(dir / "folder");
  EXPECT_EQ(read_regular_file(dir / "folder", 100).error(), "not a regular file");
  EXPECT_FALSE(read_regular_file(dir / "missing", 100));
  testing::write_file(dir / "empty", "");
  // Zero bytes do not exceed a limit of zero, so this is a success.
  EXPECT_EQ(read_regular_file(dir / "empty", 0).value(), "");
}

TEST(ReadRegularFile, ALinkAtThePathIsFollowedOnlyWhenAskedTo) {
  auto dir = testing::scratch_dir("read-link");
  testing::write_file(dir / "a", "data");
  std::error_code ec;
  std::filesystem::create_symlink(dir / "a", dir / "link", ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  EXPECT_EQ(read_regular_file(dir / "link", 100).value(), "data");
  EXPECT_EQ(read_regular_file(dir / "link", 100, LinkAtPath::kFollowed).value(), "data");
  EXPECT_EQ(read_regular_file(dir / "link", 100, LinkAtPath::kRefused).error(),
            "not a regular file");
  EXPECT_EQ(read_regular_file(dir / "a", 100, LinkAtPath::kRefused).value(), "data");
}

}  // namespace
}  // namespace zorvek::platform

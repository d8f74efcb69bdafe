/*
 * Runs the check against a real scratch folder holding one file and one subfolder.
 */
#include "platform/file_status.hpp"

#include <gtest/gtest.h>

#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

TEST(MetadataReadable, FilesAndFoldersAreThereMissingPathsAreNot) {
  const auto dir = testing::scratch_dir("metadata-readable");
  testing::write_file(dir / "file", "x");
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    std::filesystem::path path;
    bool readable;
  };
  // The last two rows fail for different reasons, one for want of a parent folder, the other
  // because the parent is a file; both must count as absent.
  const Case cases[] = {
      {dir / "file", true},
      {dir / "folder", true},
      {dir / "missing", false},
      {dir / "missing" / "inside", false},
      {dir / "file" / "inside", false},  // a file is no folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(metadata_readable(c.path), c.readable);
  }
}

}  // namespace
}  // namespace zorvek::platform

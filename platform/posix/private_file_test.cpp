/*
 * Writes a real private file and checks through stat that the folder has mode 0700 and the file
 * 0600.
 */
#include "platform/private_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zorvek::platform {
namespace {

TEST(PrivateFile, OnlyTheUserCanReachTheFolderOrReadTheFile) {
  auto file = write_private_file("zorvek-private-test", "secret", "text");
  ASSERT_TRUE(file) << file.error();
  struct stat folder {};
  struct stat secret {};
  ASSERT_EQ(::stat((*file)->folder().c_str(), &folder), 0);
  ASSERT_EQ(::stat((*file)->path().c_str(), &secret), 0);
  // The mask drops the file type bits, which st_mode carries too.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(secret.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace zorvek::platform

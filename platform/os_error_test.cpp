/*
 * Pins the text form of both `os_error_text` overloads, one given a bare number and one an error
 * code from a failed file lookup.
 */
#include "platform/os_error.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorvek::platform {
namespace {

TEST(OsError, TextEndsWithTheNumber) {
  const std::string text = os_error_text(2);
  EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
  // Longer than the suffix alone, so an empty message fails.
  EXPECT_GT(text.size(), std::string(" (os error 2)").size());
}

TEST(OsError, FilesystemErrorsUseTheSameForm) {
  std::error_code ec;
  [[maybe_unused]] auto size = std::filesystem::file_size("/definitely/not/here/zorvek", ec);
  ASSERT_TRUE(ec);
  const std::string text = os_error_text(ec);
  EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
}

}  // namespace
}  // namespace zorvek::platform

// The access-code key of these tests lives in a scratch folder, never in the user's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace {

class ScratchKeyFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    auto root = std::filesystem::temp_directory_path() / "zorvek-state-test-keys";
    std::filesystem::create_directories(root);
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
};

[[maybe_unused]] ::testing::Environment* const kScratchKeys =
    ::testing::AddGlobalTestEnvironment(new ScratchKeyFolder);

}  // namespace

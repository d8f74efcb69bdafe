// The access-code key of these tests lives in a scratch folder, never in the user's own.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/environment.hpp"
#include "tests/support/scratch_files.hpp"

namespace {

class ScratchKeyFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    auto root = zorvek::testing::scratch_dir("state-test-keys");
    zorvek::platform::set_environment_variable("XDG_CONFIG_HOME", root.string());
  }
};

[[maybe_unused]] ::testing::Environment* const kScratchKeys =
    ::testing::AddGlobalTestEnvironment(new ScratchKeyFolder);

}  // namespace

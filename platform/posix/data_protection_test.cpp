#include "platform/data_protection.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

// The key lives in a folder of its own; point it at a scratch folder before the first use (the
// shared cases of this program use it too).
class KeyFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    root = testing::scratch_dir("key-test");
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  std::filesystem::path root;
};

KeyFolder* const g_keys =
    static_cast<KeyFolder*>(::testing::AddGlobalTestEnvironment(new KeyFolder));

TEST(DataProtection, KeyFileIsPrivateAndOutsideTheDataFolder) {
  ASSERT_TRUE(protect_for_user("x"));
  struct stat folder {
  }, file{};
  ASSERT_EQ(::stat((g_keys->root / "zorvek-keys").c_str(), &folder), 0);
  ASSERT_EQ(::stat((g_keys->root / "zorvek-keys" / "access-codes.key").c_str(), &file), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(file.st_size, 32);
}

TEST(DataProtection, DamagedOrForeignBytesAreRefused) {
  auto sealed = protect_for_user("sampel-palnet");
  ASSERT_TRUE(sealed);
  std::string damaged = *sealed;
  damaged[damaged.size() / 2] ^= 0x5a;
  for (const std::string& bytes : {damaged, std::string("short"), std::string()}) {
    EXPECT_FALSE(unprotect_for_user(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace zorvek::platform

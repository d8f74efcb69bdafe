// What the program writes for the user stays the user's: modes and the instance lock's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "platform/instance_lock.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(PrivateFiles, AtomicWritesAreForTheUserAlone) {
  auto dir = testing::scratch_dir("private-atomic");
  const auto file = dir / "zorvek_ships.json";
  testing::write_file(file, "old");
  ::chmod(file.c_str(), 0644);
  const mode_t old_mask = ::umask(0);
  auto written = write_file_atomic(file, "[]");
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(mode_of(file), 0600u);
}

// Without a runtime folder the lock lives in a folder of the temporary folder that only this
// user may write; a folder of that name that others may write is not used.
class LockWithoutRuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved_runtime_ = v;
    if (const char* v = std::getenv("TMPDIR")) saved_tmp_ = v;
    tmp_ = testing::scratch_dir("lock-tmp");
    unset_environment_variable("XDG_RUNTIME_DIR");
    set_environment_variable("TMPDIR", tmp_.string());
  }
  void TearDown() override {
    if (saved_runtime_) set_environment_variable("XDG_RUNTIME_DIR", *saved_runtime_);
    if (saved_tmp_) {
      set_environment_variable("TMPDIR", *saved_tmp_);
    } else {
      unset_environment_variable("TMPDIR");
    }
  }
  std::filesystem::path folder() const { return tmp_ / ("zorvek-" + std::to_string(::getuid())); }
  std::filesystem::path tmp_;
  std::optional<std::string> saved_runtime_, saved_tmp_;
};

TEST_F(LockWithoutRuntimeFolder, LivesInAPrivateFolder) {
  const auto own = tmp_ / "data";
  auto lock = acquire_instance_lock("private-lock-test", own);
  ASSERT_TRUE(lock) << lock.error();
  ASSERT_TRUE(*lock);
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_TRUE(std::filesystem::exists(folder() / "private-lock-test.lock"));
  EXPECT_FALSE(std::filesystem::exists(own)) << "the caller's folder is not needed";
  auto second = acquire_instance_lock("private-lock-test", own);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
}

// Another user made the folder's name first (here: a folder others may write, and a link): the
// lock is never taken there, and never given up either. It moves into the folder the caller
// owns, where a second instance of the same user meets it.
TEST_F(LockWithoutRuntimeFolder, AFolderOthersHoldMovesTheLockIntoTheCallersFolder) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"others may write it",
       [&] {
         std::filesystem::create_directories(folder());
         ::chmod(folder().c_str(), 0777);
       }},
      {"a link to a folder", [&] { std::filesystem::create_directory_symlink(tmp_, folder()); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder());
    c.prepare();
    const auto own = tmp_ / ("data-" + std::to_string(++n));
    auto lock = acquire_instance_lock("private-lock-test", own);
    ASSERT_TRUE(lock) << lock.error();
    ASSERT_TRUE(*lock);
    EXPECT_FALSE(std::filesystem::exists(folder() / "private-lock-test.lock"));
    EXPECT_TRUE(std::filesystem::exists(own / "zorvek-private-lock-test.lock"));
    auto second = acquire_instance_lock("private-lock-test", own);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(*second) << "the second instance is refused";
    lock->reset();
    auto again = acquire_instance_lock("private-lock-test", own);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
  }
}

}  // namespace
}  // namespace zorvek::platform

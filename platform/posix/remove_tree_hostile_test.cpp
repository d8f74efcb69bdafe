// The folder deletion against trees made to break it: a chain of folders thousands deep under a
// small descriptor limit, and folders swapped for links while it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/path_text.hpp"
#include "platform/remove_tree.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kDepth = 8000;

// Makes `depth` nested folders named "d" under `top` through descriptors (a whole path that
// long is more than the system takes), with a file every hundred levels and a pier at the bottom.
void make_chain(const fs::path& top, int depth) {
  fs::create_directories(top / ".urb");
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0) << errno;
  for (int level = 0; level < depth; ++level) {
    ASSERT_EQ(::mkdirat(at, "d", 0700), 0) << "level " << level << ": " << errno;
    const int inner = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(inner, 0) << errno;
    ::close(at);
    at = inner;
    if (level % 100 == 0) {
      const int file = ::openat(at, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(file, 0) << errno;
      ::close(file);
    }
  }
  ASSERT_EQ(::mkdirat(at, ".urb", 0700), 0) << errno;
  ::close(at);
}

// Lowers this process's descriptor limit for the scope.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    set_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~DescriptorLimit() {
    if (set_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;
  [[nodiscard]] bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

TEST(RemoveOpenFolder, AChainThousandsDeepIsWalkedAndGoesUnderASmallDescriptorLimit) {
  testing::TempDir dir;
  const fs::path top = fs::canonical(dir.path()) / "zod";
  make_chain(top, kDepth);
  if (HasFatalFailure()) return;
  // The walks may hold a few dozen descriptors, never one per level: 256 is far below the depth.
  const DescriptorLimit limit(256);
  ASSERT_TRUE(limit.set());

  auto opened = open_folder(top);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const auto holding = folders_holding(*opened, ".urb");
  ASSERT_TRUE(holding.has_value()) << holding.error();
  std::string bottom = base::path_to_utf8(top);
  for (int level = 0; level < kDepth; ++level) bottom += "/d";
  EXPECT_EQ(*holding, (std::vector<std::string>{base::path_to_utf8(top), bottom}));

  const auto removed = remove_open_folder(std::move(*opened), ".urb");
  ASSERT_TRUE(removed.has_value()) << removed.error();
  EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
}

// A pier at `pier` and, as its double at `canaries`, a folder of the same shape whose files
// must all survive.
void make_pier(const fs::path& pier) {
  testing::write_file(pier / ".urb" / "put" / "x", "x");
  testing::write_file(pier / "sub" / "deeper" / "file", "f");
  testing::write_file(pier / "sub" / "other", "o");
  testing::write_file(pier / "top-file", "t");
}

const char* const kCanaries[] = {".urb/put/x", "sub/deeper/file", "sub/other", "top-file"};

TEST(RemoveOpenFolder, AFolderSwappedForALinkNeverLeadsTheDeletionOutside) {
  testing::TempDir dir;
  const fs::path base = fs::canonical(dir.path());
  const fs::path outside = base / "outside";
  struct Case {
    const char* what;
    fs::path swapped;  // the folder the other thread keeps swapping for a link
    fs::path target;   // where the link leads: a folder of the same shape
  };
  const fs::path pier = base / "ships" / "a" / "zod";
  const Case cases[] = {
      {"a parent of the pier", base / "ships" / "a", outside / "a"},
      {"the pier's grandparent", base / "ships", outside},
      {"a folder inside the pier", pier / "sub", outside / "a" / "zod" / "sub"},
  };
  make_pier(outside / "a" / "zod");
  make_pier(outside / "zod");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int deleted = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
      SCOPED_TRACE(attempt);
      if (!fs::exists(pier / ".urb")) make_pier(pier);
      const fs::path aside = c.swapped.string() + "-aside";
      std::atomic<bool> stop = false;
      std::thread swapper([&] {
        while (!stop) {
          if (::rename(c.swapped.c_str(), aside.c_str()) != 0) break;
          (void)::symlink(c.target.c_str(), c.swapped.c_str());
          std::this_thread::yield();
          (void)::unlink(c.swapped.c_str());
          (void)::rename(aside.c_str(), c.swapped.c_str());
          std::this_thread::yield();
        }
      });
      bool gone = false;
      if (auto opened = open_folder(pier)) {
        (void)folders_holding(*opened, ".urb");
        gone = remove_open_folder(std::move(*opened), ".urb").has_value();
      }
      stop = true;
      swapper.join();
      // A deletion that went through may have taken the swapped folder, or its place, with it.
      std::error_code ec;
      if (fs::is_symlink(c.swapped, ec)) fs::remove(c.swapped, ec);
      if (fs::exists(aside, ec)) fs::rename(aside, c.swapped, ec);
      if (gone) ++deleted;
      for (const fs::path& canary_pier : {outside / "a" / "zod", outside / "zod"}) {
        for (const char* canary : kCanaries) {
          ASSERT_TRUE(fs::exists(canary_pier / canary))
              << (canary_pier / canary) << " outside the pier was deleted";
        }
      }
      fs::create_directories(pier.parent_path());
    }
    std::cerr << c.what << ": " << deleted << " of 200 deletions went through\n";
  }
}

}  // namespace
}  // namespace zorvek::platform

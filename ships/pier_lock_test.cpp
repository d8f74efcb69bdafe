/*
 * Tests the lock file parser on plain texts and the reader on real files in a scratch folder. The
 * reader's cases include a link and a FIFO where the system can make them, since opening a FIFO
 * that has no writer could block for ever. The last test swaps a FIFO and a file under the reader
 * while it works.
 */
#include "ships/pier_lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/run_capture.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/system.hpp"

namespace zorvek::ships {
namespace {

// The edges are 4294967295, which still fits, and 4294967296, which does not. The 23-digit number
// would overflow even 64 bits if the range were checked only at the end.
TEST(PierLockFile, ContentIsAnOptionalPlusAndDigitsThatFit32Bits) {
  struct Case {
    const char* content;
    std::optional<std::uint32_t> pid;
  };
  const Case cases[] = {
      {"4242", 4242},
      {" 4242\n", 4242},
      {"+4242", 4242},
      {"\xC2\xA0"
       "4242\r\n",
       4242},
      {"0", 0},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-4242", std::nullopt},
      {"42a42", std::nullopt},
      {"4294967296", std::nullopt},
      {"++4242", std::nullopt},
      {"42 42", std::nullopt},
      {"   ", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(parse_lock_pid(c.content), c.pid);
  }
}

TEST(PierLockFile, LivesInThePiersUrbFolder) {
  EXPECT_EQ(lock_file_path("/ships/zod"), std::filesystem::path("/ships/zod") / ".urb" / "lock");
}

namespace fs = std::filesystem;

// Makes a FIFO at `path`, or answers why this system cannot.
std::optional<std::string> make_fifo(const fs::path& path) {
  if (testing::on_windows()) return "Windows has no FIFO in a folder";
  auto made = platform::run_capture({"mkfifo", path.string()});
  if (!made) return "mkfifo cannot start: " + made.error();
  if (made->exit_code != 0) return "mkfifo failed: " + made->err;
  return std::nullopt;
}

TEST(PierLockFile, WhatIsNoRegularFileIsNeverReadOrWaitedOn) {
  testing::TempDir dir;
  const fs::path base = dir.path();
  testing::write_file(base / "plain", "4242\n");
  fs::create_directories(base / "folder");
  const std::string not_regular = "not a regular file";
  struct Case {
    const char* what;
    fs::path path;
    LockFile::Kind kind;
    std::string error;
  };
  std::vector<Case> cases = {
      {"a lock file", base / "plain", LockFile::Kind::Pid, ""},
      {"nothing", base / "missing", LockFile::Kind::Missing, ""},
      {"a folder", base / "folder", LockFile::Kind::Unreadable,
       platform::os_error_text(std::make_error_code(std::errc::is_a_directory))},
  };
  std::error_code ec;
  fs::create_symlink(base / "plain", base / "link", ec);
  // Making a link can fail, for example for want of rights on Windows; the case is then left out.
  if (!ec) {
    cases.push_back(
        {"a link to a lock file", base / "link", LockFile::Kind::Unreadable, not_regular});
  }
  const auto no_fifo = make_fifo(base / "fifo");
  if (!no_fifo) {
    cases.push_back({"a FIFO", base / "fifo", LockFile::Kind::Unreadable, not_regular});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LockFile lock = read_lock_file_at(c.path);
    EXPECT_EQ(lock.kind, c.kind);
    EXPECT_EQ(lock.error, c.error);
  }
  if (no_fifo) std::cerr << "the FIFO case did not run: " << *no_fifo << "\n";
}

TEST(PierLockFile, AFifoSwappedInAfterTheLookIsNotWaitedOn) {
  testing::TempDir dir;
  const fs::path base = dir.path();
  if (auto why = make_fifo(base / "fifo")) GTEST_SKIP() << *why;
  testing::write_file(base / "file", "4242");
  const fs::path lock = base / "lock";
  // The path starts as the file, and the swapper begins with the FIFO, so each rename puts a
  // different file in place. Renaming one name of a file over another name of the same file would
  // do nothing on POSIX systems.
  fs::create_hard_link(base / "file", lock);
  // The other thread keeps putting the FIFO and the file in turn at the lock file's path, each
  // at once in place of the other (a new name of it renamed over the path). A read that opened
  // the FIFO and waited for a writer would never come back.
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) {
      for (const char* name : {"fifo", "file"}) {
        std::error_code ec;
        fs::create_hard_link(base / name, base / "next", ec);
        fs::rename(base / "next", lock, ec);
      }
    }
  });
  int pids = 0;
  int refused = 0;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    const LockFile read = read_lock_file_at(lock);
    if (read.kind == LockFile::Kind::Pid) {
      EXPECT_EQ(read.pid, 4242u);
      ++pids;
    } else if (read.kind == LockFile::Kind::Unreadable) {
      ++refused;
    } else {
      // A rename replaces the path in one step, so the reader should never find it missing or
      // holding other content.
      ADD_FAILURE() << "the path always holds the file or the FIFO: " << read.error;
    }
  }
  // Must come before the join, as the swapper loops until it sees the flag.
  stop = true;
  swapper.join();
  // How the reads divide depends on timing, so the counts are printed and not checked.
  std::cerr << pids << " reads found the file, " << refused << " refused the FIFO\n";
}

}  // namespace
}  // namespace zorvek::ships

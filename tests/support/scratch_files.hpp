// Scratch folders and whole-file reads and writes for tests.
//
//   auto dir = testing::scratch_dir("state-load");
//   testing::write_file(dir / "zorvek" / "zorvek_ships.json", "[]");
//   EXPECT_EQ(testing::read_file(dir / "zorvek" / "zorvek_ships.json"), "[]");
//
//   testing::TempDir dir;   // a folder of its own, removed when `dir` goes
//
// A scratch folder goes at the end of the test that made it; one made outside any test (by an
// environment or a suite's set-up) at the end of the program.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/current_process.hpp"

namespace zorvek::testing {

// Removes `dir` and all it holds. A stand-in runtime whose pier path is too long for a socket
// address serves its conn endpoint outside the pier and names it in `.urb/conn.endpoint`; that
// socket goes too, since a killed runtime cannot remove it itself. (A named pipe, as on Windows,
// goes with its last handle and is never looked at.)
inline void remove_scratch_dir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().filename() != "conn.endpoint") continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string named((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code socket_ec;
    if (named.starts_with('/') && fs::is_socket(named, socket_ec)) fs::remove(named, socket_ec);
  }
  fs::remove_all(dir, ec);
}

namespace detail {

// Keeps the scratch folders of this program and removes them when their time is up.
class ScratchCleanup : public ::testing::EmptyTestEventListener {
 public:
  void add(std::filesystem::path dir) {
    const bool in_test = ::testing::UnitTest::GetInstance()->current_test_info() != nullptr;
    std::lock_guard lock(mutex_);
    (in_test ? of_test_ : of_program_).push_back(std::move(dir));
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::vector<std::filesystem::path> ended;
    {
      std::lock_guard lock(mutex_);
      ended.swap(of_test_);
    }
    for (const auto& dir : ended) remove_scratch_dir(dir);
    std::lock_guard lock(mutex_);
    removed_.insert(removed_.end(), ended.begin(), ended.end());
  }
  // A thread a test left running may still have written into its folder after the test: the
  // folders of the tests go once more here.
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::vector<std::filesystem::path> all;
    {
      std::lock_guard lock(mutex_);
      for (auto* dirs : {&of_test_, &removed_, &of_program_}) {
        all.insert(all.end(), dirs->begin(), dirs->end());
        dirs->clear();
      }
    }
    for (const auto& dir : all) remove_scratch_dir(dir);
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> of_test_;
  std::vector<std::filesystem::path> removed_;
  std::vector<std::filesystem::path> of_program_;
};

// The one cleanup of the program; the test framework owns it from the start.
inline ScratchCleanup& scratch_cleanup() {
  static ScratchCleanup* const cleanup = [] {
    auto* made = new ScratchCleanup;
    ::testing::UnitTest::GetInstance()->listeners().Append(made);
    return made;
  }();
  return *cleanup;
}

// Installed before the tests run, so no folder is made while the framework walks its listeners.
[[maybe_unused]] inline const bool kScratchCleanupInstalled = (scratch_cleanup(), true);

}  // namespace detail

// An empty folder of the system's temporary folder, made afresh on every call. The process id
// keeps runs that go on side by side (CTest starts one process per case, and two build trees may
// test at once) out of each other's folders and single-instance locks.
inline std::filesystem::path scratch_dir(std::string_view name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("zorvek-" + std::string(name) + "-" + std::to_string(platform::current_process_id()));
  // Windows lets go of a folder a moment after the processes of the last test that used it have
  // ended: until then it is tried again.
  std::error_code ec;
  for (int tries = 0; tries < 100; ++tries) {
    std::filesystem::remove_all(dir, ec);
    if (!ec) std::filesystem::create_directories(dir, ec);
    if (!ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ec) throw std::filesystem::filesystem_error("cannot make the scratch folder", dir, ec);
  detail::scratch_cleanup().add(dir);
  return dir;
}

// A scratch folder of its own for as long as the value lives, removed afterwards; each one
// made in a process has its own name, so a test can hold several at once.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = scratch_dir("dir-" + std::to_string(++counter));
  }
  ~TempDir() { remove_scratch_dir(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read. A program the test runs may be saving
// the file at that moment: on Windows an open that comes just as the save has put the new file in
// place is refused while the save still holds it, so a refused open of a file that is there is
// made again, for a few seconds at most.
inline std::string read_file(const std::filesystem::path& path) {
#ifdef _WIN32
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
#endif
  for (;;) {
    std::ifstream in(path, std::ios::binary);
    if (in.is_open()) {
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    }
#ifdef _WIN32
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
#endif
    return {};
  }
}

// Writes `text` as the whole file, making the folders above it first.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zorvek::testing

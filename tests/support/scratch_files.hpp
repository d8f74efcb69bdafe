// Scratch folders and whole-file reads and writes for tests.
//
//   auto dir = testing::scratch_dir("state-load");
//   testing::write_file(dir / "zorvek" / "zorvek_ships.json", "[]");
//   EXPECT_EQ(testing::read_file(dir / "zorvek" / "zorvek_ships.json"), "[]");
//
//   testing::TempDir dir;   // a folder of its own, removed when `dir` goes
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/current_process.hpp"

namespace zorvek::testing {

// An empty folder of the system's temporary folder, made afresh on every call. The process id
// keeps runs that go on side by side (CTest starts one process per case, and two build trees may
// test at once) out of each other's folders and single-instance locks.
inline std::filesystem::path scratch_dir(std::string_view name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("zorvek-" + std::string(name) + "-" + std::to_string(platform::current_process_id()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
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
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes `text` as the whole file, making the folders above it first.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zorvek::testing

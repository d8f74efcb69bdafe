// Deletes one folder the way a pier's deletion does, to be timed against `rm -rf` on a copy of
// the same tree:
//
//   delete_tree_once --make /dev/shm/a && delete_tree_once /dev/shm/a
//   delete_tree_once --make /dev/shm/b && rm -rf /dev/shm/b
//   delete_tree_once --make /dev/shm/a && /usr/bin/time -v delete_tree_once /dev/shm/a
//
// --make: 10^5 empty files in 10^3 folders, a pier; --make-chain: 8,000 folders nested one in
// the other. A deletion makes nothing itself (the making before it is the same for both): the
// folder opened once, the piers inside looked for, the mount table read, then everything removed
// through the open folder. It prints how many piers it found, so a run that deleted nothing
// shows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/current_process.hpp"
#include "platform/remove_tree.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kChainDepth = 8000;

// Made through descriptors, as quickly as the system makes files, so that making a fresh tree
// before each timed deletion weighs little beside it.
int make_tree(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root / ".urb" / "log");
  const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return 1;
  for (int f = 0; f < kFolders; ++f) {
    // Ten folders at the top, the rest one level down, as a pier's .urb holds them.
    const std::string outer = "d" + std::to_string(f % 10);
    const std::string folder = outer + "/e" + std::to_string(f);
    if (f < 10 && ::mkdirat(top, outer.c_str(), 0700) != 0) return 1;
    if (::mkdirat(top, folder.c_str(), 0700) != 0) return 1;
    const int at = ::openat(top, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return 1;
    for (int i = 0; i < kFilesPerFolder; ++i) {
      const int file =
          ::openat(at, ("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file < 0) return 1;
      ::close(file);
    }
    ::close(at);
  }
  ::close(top);
  return 0;
}

// Made through descriptors: the whole path of the bottom is longer than the system takes.
int make_chain(const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root / ".urb");
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; at >= 0 && level < kChainDepth; ++level) {
    if (::mkdirat(at, "d", 0700) != 0) return 1;
    const int inner = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = inner;
  }
  if (at < 0) return 1;
  ::close(at);
  return 0;
}

int delete_once(const fs::path& folder) {
  auto opened = zorvek::platform::open_folder(fs::absolute(folder).lexically_normal());
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  auto piers = zorvek::platform::folders_holding(*opened, ".urb");
  if (!piers) {
    std::fprintf(stderr, "%s\n", piers.error().c_str());
    return 1;
  }
  if (auto why = zorvek::platform::mounted_at_refusal(opened->path_text())) {
    std::fprintf(stderr, "%s\n", why->c_str());
    return 1;
  }
  if (auto removed = zorvek::platform::remove_open_folder(std::move(*opened), ".urb"); !removed) {
    std::fprintf(stderr, "%s\n", removed.error().c_str());
    return 1;
  }
  std::printf("%zu\n", piers->size());
  return 0;
}

int run(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--make") return make_tree(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--make-chain") return make_chain(argv[2]);
  if (argc != 2) {
    std::fputs(
        "usage: delete_tree_once FOLDER | delete_tree_once --make FOLDER | delete_tree_once "
        "--make-chain FOLDER\n",
        stderr);
    return 2;
  }
  return delete_once(argv[1]);
}

}  // namespace

int main(int argc, char** argv) {
  const int code = run(argc, argv);
  std::fflush(stdout);
  zorvek::platform::end_process_now(code);
}

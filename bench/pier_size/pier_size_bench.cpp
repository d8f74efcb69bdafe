// Measures a pier's size the way the ship cards get it, to be timed against `du -sb`.
//
//   pier_size_bench --make /tmp/tree        # 10^5 files of 1 to 4096 bytes in 10^3 folders
//   time build/linux/bin/pier_size_bench /tmp/tree
//   time du -sb /tmp/tree                   # a few runs of each: the first also reads the disk
//
// Prints the byte count, so a run that measured nothing shows.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/folder_size.hpp"

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

int make_tree(const std::filesystem::path& root) {
  std::filesystem::remove_all(root);
  const std::string bytes(4096, 'u');
  unsigned seed = 1;
  for (int f = 0; f < kFolders; ++f) {
    // Ten folders at the top, the rest one level down, as a pier's .urb holds them.
    const auto folder = root / ("d" + std::to_string(f % 10)) / ("e" + std::to_string(f));
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      seed = seed * 1103515245u + 12345u;
      std::ofstream(folder / ("f" + std::to_string(i)), std::ios::binary)
          .write(bytes.data(), 1 + (seed >> 8) % 4096);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--make") return make_tree(argv[2]);
  if (argc != 2) {
    std::fputs("usage: pier_size_bench FOLDER | pier_size_bench --make FOLDER\n", stderr);
    return 2;
  }
  std::uint64_t total = 0;
  if (auto ok = zorvek::platform::measure_directory_size(argv[1], total); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().c_str());
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}

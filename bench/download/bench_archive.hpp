// The release archive the download benches serve: one ~100 MB runtime and a small file beside it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/test_archive.hpp"

namespace zorvek::bench {

// Runtime executables barely compress, so the stand-in is pseudo-random bytes: the archive is
// about as large as the file in it.
inline std::string runtime_archive() {
  std::string runtime_file(100u * 1024 * 1024, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i + 8 <= runtime_file.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(runtime_file.data() + i, &x, 8);
  }
  runtime::testing::TarBuilder tar;
  tar.file("README.md", "release notes").file("vere-v4.0-linux-x86_64", runtime_file);
  return runtime::testing::gzip(tar.finish());
}

}  // namespace zorvek::bench

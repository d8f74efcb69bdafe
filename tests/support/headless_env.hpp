// What a headless program started by a test or a benchmark is given on top of its environment:
// everything it keeps, locks or leaves in a temporary folder lies in its base folder, and it
// never reaches the outside (a release host and a latest-version host nothing listens on,
// unless the caller serves its own in their place).
//
//   options.extra_env = testing::headless_env(base);
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zorvek::testing {

inline std::vector<std::pair<std::string, std::string>> headless_env(
    const std::filesystem::path& base) {
  return {{"ZORVEK_DATA_BASE", base.string()},
          {"XDG_CONFIG_HOME", (base / "config").string()},
          {"XDG_RUNTIME_DIR", (base / "run").string()},
          {"TMPDIR", (base / "tmp").string()},
          {"TMP", (base / "tmp").string()},
          {"TEMP", (base / "tmp").string()},
          {"ZORVEK_TEST_RELEASE_HOST", "http://127.0.0.1:9"},
          {"ZORVEK_TEST_LATEST_VERSION_HOST", "http://127.0.0.1:9"}};
}

}  // namespace zorvek::testing

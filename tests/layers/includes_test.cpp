// Arrows point one way: shell -> app -> maintenance -> ships -> channels -> {runtime, state} ->
// platform -> base; updater -> platform; sigil -> base; noun -> base. Every program source of a
// folder (its tests aside, which may reach the test doubles) includes only its own folder and the
// folders below it, so no include points up and no two folders form a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

// What each folder may include besides itself. `runtime` names the event texts of `state`, its
// neighbour on the same level; the lower folders `noun` and `sigil` serve whoever is above.
const std::map<std::string, std::set<std::string>>& allowed() {
  static const std::map<std::string, std::set<std::string>> below = [] {
    std::map<std::string, std::set<std::string>> b;
    b["base"] = {};
    b["noun"] = {"base"};
    b["sigil"] = {"base"};
    b["platform"] = {"base"};
    b["updater"] = {"platform", "base"};
    b["state"] = {"platform", "base"};
    b["runtime"] = {"state", "platform", "base"};
    b["channels"] = {"runtime", "state", "noun", "platform", "base"};
    b["ships"] = {"channels", "runtime", "state", "noun", "platform", "base"};
    b["maintenance"] = {"ships", "channels", "runtime", "state", "noun", "platform", "base"};
    b["app"] = {"maintenance", "ships", "channels", "runtime",  "state",
                "noun",        "sigil", "updater",  "platform", "base"};
    b["shell"] = b["app"];
    b["shell"].insert({"app", "web"});
    return b;
  }();
  return below;
}

bool is_source(const fs::path& path) {
  const auto ext = path.extension();
  return ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc";
}

bool is_test(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.ends_with("_test.cpp");
}

// The project folder an include line names ("ships" for `#include "ships/start.hpp"`), or "".
std::string included_folder(const std::string& line) {
  std::string text = line;
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string::npos || text.compare(start, 8, "#include") != 0) return {};
  const auto quote = text.find('"', start);
  if (quote == std::string::npos) return {};
  const auto slash = text.find('/', quote + 1);
  const auto end = text.find('"', quote + 1);
  if (slash == std::string::npos || end == std::string::npos || slash > end) return {};
  return text.substr(quote + 1, slash - quote - 1);
}

TEST(Layers, NoIncludePointsUp) {
  const fs::path root(ZORVEK_SOURCE_DIR);
  std::vector<std::string> wrong;
  std::size_t files = 0;
  for (const auto& [folder, lower] : allowed()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file() || !is_source(it->path()) || is_test(it->path())) continue;
      ++files;
      std::ifstream in(it->path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string target = included_folder(line);
        if (target.empty() || target == folder || !allowed().contains(target)) continue;
        if (!lower.contains(target)) {
          wrong.push_back(fs::relative(it->path(), root).generic_string() + ":" +
                          std::to_string(number) + " includes " + target + "/");
        }
      }
    }
  }
  EXPECT_GT(files, 100u) << "the sources were found under " << root;
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(Layers, AnIncludeLineNamesItsFolder) {
  EXPECT_EQ(included_folder("#include \"ships/start.hpp\""), "ships");
  EXPECT_EQ(included_folder("  #include \"platform/posix/fd.hpp\"  // why"), "platform");
  EXPECT_EQ(included_folder("#include <fmt/format.h>"), "");
  EXPECT_EQ(included_folder("#include \"local.hpp\""), "");
  EXPECT_EQ(included_folder("// #include \"app/x.hpp\""), "");
}

}  // namespace
}  // namespace zorvek::testing

// Arrows point one way: shell -> app -> maintenance -> ships -> channels -> {runtime, state} ->
// platform -> base; updater -> platform; sigil -> base; noun -> base. Every program source of a
// folder (its tests aside, which may reach the test doubles) includes only its own folder and the
// folders below it, so no include points up and no two folders form a circle.
//
// Inside a folder the same holds between its files: a header and the source that implements it
// are one room, and the rooms of the folders named in `stacked_folders` stand one above another,
// each including only rooms below it, so no two of them include each other, however far round.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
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

// The folders whose rooms are stacked (see above).
const std::vector<std::string>& stacked_folders() {
  static const std::vector<std::string> folders = {"app", "channels", "ships"};
  return folders;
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

// The project path an include line names ("ships/start.hpp"), or "".
std::string included_path(const std::string& line) {
  if (included_folder(line).empty()) return {};
  const auto quote = line.find('"');
  return line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
}

std::string_view stem_of(std::string_view path) {
  path = path.substr(path.find_last_of('/') + 1);
  return path.substr(0, path.find('.'));
}

// Every program source of a folder (paths from the project's root) with the project paths it
// includes, in the order it includes them.
using Includes = std::map<std::string, std::vector<std::string>>;

// The room of each file: a header is its own; a source belongs to the header of its own name
// that it includes first (its interface), else it stands alone.
std::map<std::string, std::string> rooms_of(const Includes& files) {
  std::map<std::string, std::string> room;
  for (const auto& [file, included] : files) {
    room[file] = file;
    if (!file.ends_with(".cpp")) continue;
    for (const auto& target : included) {
      if (files.contains(target) && stem_of(target) == stem_of(file)) {
        room[file] = target;
        break;
      }
    }
  }
  return room;
}

// Each circle of rooms that include each other inside the folder, as "a -> b -> a"; none when
// the rooms can be stacked.
std::vector<std::string> circles_of_rooms(const Includes& files) {
  const auto room = rooms_of(files);
  std::map<std::string, std::set<std::string>> below;
  for (const auto& [file, included] : files) {
    for (const auto& target : included) {
      if (!files.contains(target) || room.at(target) == room.at(file)) continue;
      below[room.at(file)].insert(room.at(target));
    }
  }
  std::vector<std::string> circles;
  std::map<std::string, int> seen;  // 1 while on the path, 2 once done
  std::vector<std::string> path;
  const auto visit = [&](const auto& self, const std::string& at) -> void {
    seen[at] = 1;
    path.push_back(at);
    for (const auto& next : below[at]) {
      if (seen[next] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), next); it != path.end(); ++it) {
          circle += *it + " -> ";
        }
        circles.push_back(circle + next);
      } else if (seen[next] == 0) {
        self(self, next);
      }
    }
    path.pop_back();
    seen[at] = 2;
  };
  for (const auto& [file, name] : room) {
    if (seen[name] == 0) visit(visit, name);
  }
  return circles;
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

TEST(Layers, NoIncludePointsUpInsideAFolder) {
  const fs::path root(ZORVEK_SOURCE_DIR);
  for (const auto& folder : stacked_folders()) {
    Includes files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file() || !is_source(it->path()) || is_test(it->path())) continue;
      auto& included = files[fs::relative(it->path(), root).generic_string()];
      std::ifstream in(it->path());
      for (std::string line; std::getline(in, line);) {
        if (included_folder(line) == folder) included.push_back(included_path(line));
      }
    }
    EXPECT_GT(files.size(), 5u) << folder << "/ was found under " << root;
    EXPECT_EQ(circles_of_rooms(files), std::vector<std::string>{}) << folder << "/";
  }
}

TEST(Layers, ASourceAndItsHeaderAreOneRoomAndACircleOfRoomsIsFound) {
  // x.cpp implements x.hpp, which another room includes: no circle.
  EXPECT_TRUE(circles_of_rooms({{"f/x.hpp", {}},
                                {"f/x.cpp", {"f/x.hpp", "f/y.hpp"}},
                                {"f/y.hpp", {}},
                                {"f/z.cpp", {"f/x.hpp"}}})
                  .empty());
  // A header that includes the header of a source which includes it back: rows.hpp gathered by
  // table.cpp, yet including table.hpp.
  EXPECT_EQ(circles_of_rooms({{"f/table.hpp", {}},
                              {"f/table.cpp", {"f/table.hpp", "f/rows.hpp"}},
                              {"f/rows.hpp", {"f/table.hpp"}}}),
            std::vector<std::string>{"f/rows.hpp -> f/table.hpp -> f/rows.hpp"});
  // A source of another name in a sub-folder belongs to its header there; round three rooms.
  EXPECT_EQ(circles_of_rooms({{"f/a.hpp", {"f/b.hpp"}},
                              {"f/b.hpp", {}},
                              {"f/posix/b.cpp", {"f/b.hpp", "f/internal/c.hpp"}},
                              {"f/internal/c.hpp", {"f/a.hpp"}}}),
            std::vector<std::string>{"f/a.hpp -> f/b.hpp -> f/internal/c.hpp -> f/a.hpp"});
}

TEST(Layers, AnIncludeLineNamesItsFolder) {
  EXPECT_EQ(included_folder("#include \"ships/start.hpp\""), "ships");
  EXPECT_EQ(included_folder("  #include \"platform/posix/fd.hpp\"  // why"), "platform");
  EXPECT_EQ(included_folder("#include <fmt/format.h>"), "");
  EXPECT_EQ(included_folder("#include \"local.hpp\""), "");
  EXPECT_EQ(included_folder("// #include \"app/x.hpp\""), "");
  EXPECT_EQ(included_path("#include \"channels/internal/pending.hpp\""),
            "channels/internal/pending.hpp");
  EXPECT_EQ(included_path("#include <fmt/format.h>"), "");
}

}  // namespace
}  // namespace zorvek::testing

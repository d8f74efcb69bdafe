// Ships files that the reader refuses whole. The reader's own test and the test of a whole start
// on such a file (it loads empty and is kept aside before the first save) run the same table.
//
//   for (const auto& c : testing::refused_ships_files()) EXPECT_FALSE(parse(c.text)) << c.why;
#pragma once

#include <string>
#include <vector>

namespace zorvek::testing {

// A record with every field a ships file must give, all but its closing brace: "[" + it + "}]"
// is a good file, and each case below spoils it or the list around it.
inline const std::string kShipRecordHead =
    R"({"name":"~zod","pierPath":"/p","url":"","accessCode":"","status":"stopped","binaryPath":"/b")";

struct RefusedShipsFile {
  const char* why;
  std::string text;
};

inline std::vector<RefusedShipsFile> refused_ships_files() {
  const std::string& good = kShipRecordHead;
  return {
      {"missing url",
       R"([{"name":"~zod","pierPath":"/p","accessCode":"","status":"s","binaryPath":"/b"}])"},
      {"null nickname", "[" + good + R"(,"nickname":null}])"},
      {"repeated key", "[" + good + R"(,"status":"running"}])"},
      {"repeated name", "[" + good + R"(,"name":"~bus"}])"},
      {"pid 2^32", "[" + good + R"(,"pid":4294967296}])"},
      {"pid -1", "[" + good + R"(,"pid":-1}])"},
      {"port 65536", "[" + good + R"(,"loopbackPort":65536}])"},
      {"size 1.5", "[" + good + R"(,"pierSizeBytes":1.5}])"},
      {"size 1e3", "[" + good + R"(,"pierSizeBytes":1e3}])"},
      {"string pid", "[" + good + R"(,"pid":"7"}])"},
      {"byte-order mark", "\xEF\xBB\xBF[" + good + "}]"},
      {"cut tail", "[" + good + "}"},
      {"cut after a comma", "[" + good + "},"},
      {"text after the array", "[" + good + "}] x"},
      {"a second closing bracket", "[" + good + "}]]"},
      {"not an array", good + "}"},
      {"a NUL byte and text after it", "[" + good + std::string("}]\0 not json", 12)},
      {"not UTF-8", "[" + good + ",\"nickname\":\"\xff\"}]"},
      {"array form too short", R"([["~zod","","","","/p","","","stopped","/b"]])"},
      {"array form too long",
       R"([["~zod","","","","/p","","","stopped","/b",null,null,null,"","",null,null,null,1]])"},
  };
}

}  // namespace zorvek::testing

// The behaviour table of the stand-in runtime: a small line-based script.
//
// The language is documented in main.cpp, the program's manual.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::fake_urbit {

struct Step {
  std::string verb;  // "print", "sleep", ...
  std::string text;  // the rest of the line after one blank, unchanged
};

struct Script {
  std::map<std::string, std::vector<Step>> sections;  // "run", "pack", ..., "child"
  std::map<std::string, std::string> settings;        // every `set` line, wherever it stands

  [[nodiscard]] std::string setting(const std::string& key, std::string_view fallback) const;
  [[nodiscard]] int int_setting(const std::string& key, int fallback) const;
};

// Parses a script. Lines before any section header belong to "run"; blank lines and lines
// starting with '#' are skipped.
[[nodiscard]] Script parse_script(std::string_view text);

// The steps a section runs when the script does not give it.
[[nodiscard]] std::vector<Step> default_section(const std::string& section);

// TEXT with its escapes (\\ \n \r \t \xHH) turned into bytes and ${NAME} replaced from `vars`.
[[nodiscard]] std::string expand(std::string_view text,
                                 const std::map<std::string, std::string>& vars);

}  // namespace zorvek::fake_urbit

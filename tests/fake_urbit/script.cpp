/*
 * Turns script text into named sections of steps and one map of settings, and supplies steps for
 * sections the text leaves out. parse_script makes a single pass and stores each step's text raw.
 * Escapes and ${...} are replaced when that text is handed to expand, so parsing needs no
 * variables.
 */
#include "tests/fake_urbit/script.hpp"

#include <cstdlib>

namespace zorvek::fake_urbit {

std::string Script::setting(const std::string& key, std::string_view fallback) const {
  auto it = settings.find(key);
  return it == settings.end() ? std::string(fallback) : it->second;
}

int Script::int_setting(const std::string& key, int fallback) const {
  auto it = settings.find(key);
  // A key that is present but not a number gives 0, not the fallback, as atoi does not report an
  // error.
  return it == settings.end() ? fallback : std::atoi(it->second.c_str());
}

Script parse_script(std::string_view text) {
  Script script;
  std::string section = "run";
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The npos case ends the loop after a last line without a newline; there, end + 1 would wrap
    // to 0 and read that line again without end.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = std::string(line.substr(1, line.size() - 2));
      // Indexing creates the entry, so a header with no steps under it still differs from a
      // section the script does not name.
      script.sections[section];
      continue;
    }
    const auto blank = line.find(' ');
    Step step{std::string(line.substr(0, blank)),
              blank == std::string_view::npos ? "" : std::string(line.substr(blank + 1))};
    if (step.verb == "set") {
      const auto gap = step.text.find(' ');
      // "set lifetime 60" stores "60" under "lifetime". A later line with the same key wins, and
      // further blanks stay in the value.
      script.settings[step.text.substr(0, gap)] =
          gap == std::string::npos ? "" : step.text.substr(gap + 1);
      continue;
    }
    script.sections[section].push_back(std::move(step));
  }
  return script;
}

std::vector<Step> default_section(const std::string& section) {
  if (section == "run") {
    // The order in which a real ship reports its boot.
    return {{"version", ""},
            {"print", "ames: live on 31337"},
            {"conn", ""},
            {"web", ""},
            {"lens", ""},
            {"pier-live", ""},
            {"print", "~${NAME}:dojo> "},
            {"wait", ""}};
  }
  if (section == "child") return {{"wait", ""}};
  return {{"print", "fake-urbit " + section + ": done"}, {"exit", "0"}};
}

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string expand(std::string_view text, const std::map<std::string, std::string>& vars) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      if (e == 'n') {
        out.push_back('\n');
      } else if (e == 'r') {
        out.push_back('\r');
      } else if (e == 't') {
        out.push_back('\t');
      } else if (e == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                 hex_digit(text[i + 2]) >= 0) {
        // Two digits make one byte: \x41 is 4 * 16 + 1 = 65, the letter A.
        out.push_back(static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
        i += 2;
      } else {
        // Covers the doubled backslash, and an unknown or incomplete escape, which loses its
        // backslash and keeps the letter.
        out.push_back(e);
      }
      continue;
    }
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      const auto close = text.find('}', i);
      if (close != std::string_view::npos) {
        const std::string name(text.substr(i + 2, close - i - 2));
        auto it = vars.find(name);
        if (it != vars.end()) {
          // The value goes in as it is: a ${...} or backslash inside it is not expanded again.
          out += it->second;
          i = close;
          continue;
        }
      }
    }
    // An unknown name or an unclosed "${" ends here too and stays in the output as written.
    out.push_back(c);
  }
  return out;
}

}  // namespace zorvek::fake_urbit

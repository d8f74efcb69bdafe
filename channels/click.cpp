/*
 * Finds the click script and runs it with a limit on the wait. The search list is built first and
 * then tried in order; the first path whose metadata can be read wins, and a search that fails
 * puts the whole list into its error. The quoting functions build the single text that PowerShell
 * parses, in which each argument has to remain one string.
 */
#include "channels/click.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/path_text.hpp"
#include "channels/internal/bounded_run.hpp"
#include "platform/file_status.hpp"

namespace zorvek::channels {

namespace {

// Tells whether a quote starts at byte `at`, which must lie inside `text`. `length` is set only on
// true, so the caller gives it the length of an ordinary byte beforehand.
bool is_single_quote(std::string_view text, std::size_t at, std::size_t& length) {
  if (text[at] == '\'') {
    length = 1;
    return true;
  }
  // U+2018..U+201B in UTF-8: E2 80 98..9B.
  if (at + 2 < text.size() && text[at] == '\xE2' && text[at + 1] == '\x80') {
    // Plain `char` may be signed, and 0x98 would then compare as a negative number.
    const auto third = static_cast<unsigned char>(text[at + 2]);
    if (third >= 0x98 && third <= 0x9B) {
      length = 3;
      return true;
    }
  }
  return false;
}

// A path in the form the not-found text lists it: in double quotes, backslashes and double
// quotes escaped.
std::string quoted_path(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : base::path_to_utf8(path)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string powershell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (is_single_quote(text, at, length)) {
      // The whole byte sequence is repeated, not only its first byte: `it's` becomes `'it''s'`,
      // and U+2019 becomes six bytes.
      out.append(text.substr(at, length));
      out.append(text.substr(at, length));
    } else {
      out.push_back(text[at]);
    }
    at += length;
  }
  out.push_back('\'');
  return out;
}

std::string click_command_text(std::string_view script, const std::vector<std::string>& args) {
  std::string text = "& " + powershell_single_quoted(script);
  for (const auto& arg : args) {
    text.push_back(' ');
    text += powershell_single_quoted(arg);
  }
  return text;
}

std::vector<std::filesystem::path> click_search_paths(const std::filesystem::path& resources_dir,
                                                      const std::filesystem::path& exe_dir) {
  const std::string relative = fmt::format("resources/{}", click_script_name());
  const auto relative_path = base::path_from_utf8(relative);
  std::vector<std::filesystem::path> paths;
  if (!resources_dir.empty()) paths.push_back(resources_dir / relative_path);
  paths.push_back(relative_path);
  paths.push_back(base::path_from_utf8(kDevelopmentResourcesDir) /
                  base::path_from_utf8(click_script_name()));
  if (!exe_dir.empty()) {
    std::filesystem::path folder = exe_dir;
    for (int level = 0; level < 3; ++level) {
      paths.push_back(folder / relative_path);
      // Stops once the root has been added, since climbing further would repeat it: an executable
      // folder "/" gives one entry here, not three.
      if (!folder.has_relative_path() || folder.parent_path() == folder) break;
      folder = folder.parent_path();
    }
  }
  return paths;
}

std::expected<std::filesystem::path, std::string> locate_click_script(const state::AppHandle& app) {
  const auto paths = click_search_paths(app.resources_dir(), app.exe_dir());
  std::string tried;
  for (const auto& path : paths) {
    if (platform::metadata_readable(path)) return path;
    if (!tried.empty()) tried += ", ";
    tried += quoted_path(path);
  }
  return std::unexpected(
      fmt::format("click binary '{}' not found. Tried paths: [{}]", click_script_name(), tried));
}

std::expected<ClickRun, std::string> run_click(const std::filesystem::path& script,
                                               const std::vector<std::string>& args) {
  return internal::run_bounded(click_argv(script, args));
}

}  // namespace zorvek::channels

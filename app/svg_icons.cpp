/*
 * Climbs from the working folder, the executable's folder and the resources folder to gather
 * candidate "public" folders, then walks them one after another into a single shared list. That
 * list is sorted and stripped of repeats at the end. Folders and entries that refuse access when
 * opened or examined are passed over, while other errors end the listing and travel up through the
 * recursion as text. The recursive calls share a set of the resolved folders still open above
 * them, which is what stops link cycles.
 */
#include "app/svg_icons.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/file_status.hpp"
#include "platform/os_error.hpp"

namespace zorvek::app {

namespace {

constexpr int kFoldersPerBase = 6;

// Comparing with `std::errc` conditions instead of raw numbers lets the platform's own error codes
// match through their category's mapping.
bool is_access_denied(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// Looks at the text after the last dot, ignoring ASCII case: "a.SVG" passes, "a.svg.bak" does not,
// and neither does a bare ".svg", whose only dot is the first character.
bool has_svg_extension(const std::string& raw_name) {
  const auto dot = raw_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(raw_name).substr(dot + 1);
  if (!base::is_valid_utf8(ext) || ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return lower(ext[0]) == 's' && lower(ext[1]) == 'v' && lower(ext[2]) == 'g';
}

// `active` holds the folders on the current walk, so a link back into its own tree is entered
// once and not again.
std::expected<void, std::string> collect(const std::filesystem::path& folder,
                                         const std::string& prefix, std::vector<std::string>& icons,
                                         std::set<std::filesystem::path>& active) {
  if (!platform::metadata_readable(folder)) return {};
  std::error_code ec;
  // Resolving links gives a folder one key whichever route led to it. When that fails, the path as
  // given serves as the key.
  auto real = std::filesystem::canonical(folder, ec);
  if (ec) real = folder;
  // A failed insert means an outer call still has this folder open. Return without erasing,
  // because the entry belongs to that call.
  if (!active.insert(real).second) return {};
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    active.erase(real);
    if (is_access_denied(ec)) return {};
    return std::unexpected(platform::os_error_text(ec));
  }
  std::expected<void, std::string> result;
  // When `increment` fails, the iterator becomes the end iterator, so the loop stops and the error
  // waits in `ec` for the check below. Entries use their own `entry_ec` so they cannot overwrite
  // it.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& entry = *it;
    const std::string raw_name = base::path_to_utf8(entry.path().filename());
    const std::string name = base::decode_utf8_lossy(raw_name);
    std::error_code entry_ec;
    const bool is_folder = std::filesystem::is_directory(entry.path(), entry_ec);
    // A link that leads nowhere, or round in a circle of links, is not a folder: it is listed by
    // its name like any file, as the page shows a picture it cannot load as a blank.
    const bool dangling = entry_ec == std::errc::no_such_file_or_directory ||
                          entry_ec == std::errc::too_many_symbolic_link_levels;
    if (entry_ec && !dangling) {
      if (is_access_denied(entry_ec)) continue;
      result = std::unexpected(platform::os_error_text(entry_ec));
      break;
    }
    if (is_folder) {
      // Prefixes carry no leading slash; it is added when a file is listed. "emoji" grows to
      // "emoji/red", and then gives "/emoji/red/heart.svg".
      const std::string next = prefix.empty() ? name : prefix + "/" + name;
      result = collect(entry.path(), next, icons, active);
      if (!result) break;
    } else if (has_svg_extension(raw_name)) {
      icons.push_back(prefix.empty() ? "/" + name : "/" + prefix + "/" + name);
    }
  }
  // An error from an entry or a sub-folder is kept in preference to one from the iteration itself.
  if (result && ec) result = std::unexpected(platform::os_error_text(ec));
  // Once the folder is closed its key goes, so a second link to it from a sibling folder is walked
  // again and its files are listed under that path too.
  active.erase(real);
  return result;
}

}  // namespace

void find_public_icon_dirs(const std::filesystem::path& base,
                           std::vector<std::filesystem::path>& candidates) {
  std::filesystem::path folder = base;
  for (int i = 0; i < kFoldersPerBase; ++i) {
    auto candidate = folder / "public";
    // Goes on climbing after a repeat, since a base higher up than an earlier one can still reach
    // ancestors that the earlier climb stopped short of.
    if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
      candidates.push_back(candidate);
    }
    auto parent = folder.parent_path();
    // The root is its own parent, and a relative path such as "a" has an empty one; both end the
    // climb early.
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
}

std::expected<void, std::string> collect_svg_icons(const std::filesystem::path& folder,
                                                   const std::string& prefix,
                                                   std::vector<std::string>& icons) {
  std::set<std::filesystem::path> active;
  return collect(folder, prefix, icons, active);
}

std::expected<std::vector<std::string>, std::string> list_public_svg_icons(
    const state::AppHandle& app) {
  std::vector<std::filesystem::path> candidates;
  std::error_code ec;
  if (auto cwd = std::filesystem::current_path(ec); !ec) find_public_icon_dirs(cwd, candidates);
  if (!app.exe_dir().empty()) find_public_icon_dirs(app.exe_dir(), candidates);
  if (!app.resources_dir().empty()) find_public_icon_dirs(app.resources_dir(), candidates);
  std::vector<std::string> icons;
  for (const auto& candidate : candidates) {
    if (auto found = collect_svg_icons(candidate, "", icons); !found) {
      return std::unexpected(found.error());
    }
  }
  // `std::unique` drops only neighbouring repeats, so the sort has to come first. Repeats arise
  // when two candidate folders hold a file with the same relative path.
  std::sort(icons.begin(), icons.end());
  icons.erase(std::unique(icons.begin(), icons.end()), icons.end());
  return icons;
}

}  // namespace zorvek::app

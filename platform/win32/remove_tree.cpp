#include "platform/remove_tree.hpp"

#include <windows.h>

#include <optional>
#include <string>

#include "base/path_text.hpp"
#include "platform/internal/not_a_folder.hpp"
#include "platform/internal/tree_walk.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::wstring name;
  DWORD attributes = 0;
  DWORD reparse_tag = 0;

  [[nodiscard]] bool is_folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  [[nodiscard]] bool is_reparse_point() const {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  // Volume mount points and junctions carry one tag: either may lead onto another volume.
  [[nodiscard]] bool is_mount_point() const {
    return is_folder() && is_reparse_point() && reparse_tag == IO_REPARSE_TAG_MOUNT_POINT;
  }
};

std::unexpected<std::string> system_error_now() {
  return std::unexpected(last_os_error_text());
}

Entry entry_of(const WIN32_FIND_DATAW& found) {
  Entry entry{found.cFileName, found.dwFileAttributes, 0};
  if (entry.is_reparse_point()) entry.reparse_tag = found.dwReserved0;
  return entry;
}

// The entries of a folder, read whole before anything of it is removed.
std::expected<std::vector<Entry>, std::string> entries_of(const fs::path& folder) {
  const std::wstring pattern = (folder / L"*").wstring();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return system_error_now();
  std::vector<Entry> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back(entry_of(found));
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return std::unexpected(os_error_text(static_cast<long>(error)));
  return entries;
}

// What the system tells of the entry at `path` itself (not of what a link there leads to).
std::optional<Entry> entry_at(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path.wstring().c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(search);
  return entry_of(found);
}

void collect_mount_points(const fs::path& folder, std::vector<std::string>& within) {
  auto entries = entries_of(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!entry.is_folder()) continue;
    if (entry.is_mount_point()) {
      within.push_back(base::path_to_utf8(folder / entry.name));
    } else if (!entry.is_reparse_point()) {
      // Other reparse points (links) lead elsewhere and are not walked into.
      collect_mount_points(folder / entry.name, within);
    }
  }
}

std::expected<void, std::string> remove_contents(const fs::path& folder,
                                                 std::optional<std::wstring> last);

std::expected<void, std::string> remove_entry(const fs::path& folder, const Entry& entry) {
  const fs::path path = folder / entry.name;
  const std::wstring wide = path.wstring();
  if (!entry.is_folder()) {
    // Files and file links go as names.
    if (!DeleteFileW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      return system_error_now();
    }
    return {};
  }
  if (entry.is_mount_point()) return std::unexpected(internal::mounted_at_text(path));
  // A folder link goes as a link; a real folder once it is empty.
  if (!entry.is_reparse_point()) {
    if (auto emptied = remove_contents(path, std::nullopt); !emptied) return emptied;
  }
  if (!RemoveDirectoryW(wide.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return system_error_now();
  }
  return {};
}

std::expected<void, std::string> remove_contents(const fs::path& folder,
                                                 std::optional<std::wstring> last) {
  auto entries = entries_of(folder);
  if (!entries) return std::unexpected(entries.error());
  std::optional<Entry> kept;
  for (const auto& entry : *entries) {
    // Names of one folder compare without regard to case on Windows.
    if (last &&
        CompareStringOrdinal(entry.name.c_str(), -1, last->c_str(), -1, TRUE) == CSTR_EQUAL) {
      kept = entry;
      continue;
    }
    if (auto removed = remove_entry(folder, entry); !removed) return removed;
  }
  if (kept) return remove_entry(folder, *kept);
  return {};
}

fs::path without_trailing_separator(fs::path path) {
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

}  // namespace

std::vector<std::string> mount_points_within(const fs::path& given) {
  const fs::path folder = without_trailing_separator(given);
  std::vector<std::string> within;
  const auto top = entry_at(folder);
  if (!top || !top->is_folder()) return within;
  if (top->is_mount_point()) within.push_back(base::path_to_utf8(folder));
  if (!top->is_reparse_point()) collect_mount_points(folder, within);
  return within;
}

std::expected<void, std::string> remove_dir_all_last(const fs::path& given, std::string_view last) {
  const fs::path path = without_trailing_separator(given);
  const DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return system_error_now();
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link (or junction) at the path goes as a link; what it leads to stays.
    const bool removed =
        folder ? RemoveDirectoryW(path.wstring().c_str()) : DeleteFileW(path.wstring().c_str());
    if (!removed) return system_error_now();
    return {};
  }
  if (!folder) return std::unexpected(os_error_text(internal::kNotAFolderError));
  if (auto emptied = remove_contents(path, win32::to_wide(last)); !emptied) return emptied;
  if (!RemoveDirectoryW(path.wstring().c_str())) return system_error_now();
  return {};
}

}  // namespace zorvek::platform

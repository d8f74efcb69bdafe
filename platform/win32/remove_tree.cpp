#include "platform/remove_tree.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "base/path_text.hpp"
#include "platform/internal/not_a_folder.hpp"
#include "platform/internal/tree_walk.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/handle.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace fs = std::filesystem;

namespace {

using win32::UniqueHandle;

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

bool same_name(const std::wstring& a, const std::wstring& b) {
  // Names of one folder compare without regard to case on Windows.
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The entries of a folder, read whole before anything of it is removed.
std::expected<std::vector<Entry>, std::string> entries_of(const std::wstring& folder) {
  const std::wstring pattern = folder + L"\\*";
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
  auto entries = entries_of(folder.wstring());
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

fs::path without_trailing_separator(fs::path path) {
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

// Opens the folder entry at `path` itself, never what a reparse point there leads to, and
// without letting anyone else rename or delete it while the handle is held: every folder of a
// walk is held so, which keeps the path through them leading where it led when it was opened.
// The error is the system's number.
std::expected<UniqueHandle, DWORD> hold_folder(const std::wstring& path,
                                               BY_HANDLE_FILE_INFORMATION& info) {
  UniqueHandle handle(
      CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
    return std::unexpected(GetLastError());
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::unexpected(static_cast<DWORD>(internal::kNotAFolderError));
  }
  return handle;
}

std::uint64_t file_index(const BY_HANDLE_FILE_INFORMATION& info) {
  return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// Removes the empty folder at `path` held by `held`, only while the path still names that
// folder. The folder above it is held, so only this last entry can have changed.
std::expected<void, std::string> remove_held(UniqueHandle held, const std::wstring& path,
                                             DWORD volume, std::uint64_t index) {
  // The held handle refuses others the right to delete, this process included.
  held.reset();
  UniqueHandle handle(
      CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return {};
    return system_error_now();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return system_error_now();
  if (info.dwVolumeSerialNumber != volume || file_index(info) != index) {
    return std::unexpected(
        fmt::format("folder {} was replaced while it was walked", win32::to_utf8(path)));
  }
  // Deleted through the handle: the entry that goes is the one just checked.
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition)) {
    return {};
  }
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION) {
    return std::unexpected(os_error_text(static_cast<long>(error)));
  }
  handle.reset();
  if (!RemoveDirectoryW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return system_error_now();
  }
  return {};
}

struct Level {
  UniqueHandle folder;
  DWORD volume = 0;
  std::uint64_t index = 0;
  std::vector<Entry> entries;  // what is left to do here, taken from the back
  std::size_t text_size;
};

// A depth-first walk down from an open folder: one held folder and its listing per level, the
// path kept once for all of them.
struct Walk {
  std::wstring path;
  std::vector<Level> levels;

  void pop() {
    levels.pop_back();
    if (!levels.empty()) path.resize(levels.back().text_size);
  }
};

}  // namespace

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : path_text_(std::move(other.path_text_)),
      device_(other.device_),
      file_(other.file_),
      folder_(std::exchange(other.folder_, nullptr)),
      held_(std::move(other.held_)) {
  other.held_.clear();
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    close();
    path_text_ = std::move(other.path_text_);
    device_ = other.device_;
    file_ = other.file_;
    folder_ = std::exchange(other.folder_, nullptr);
    held_ = std::move(other.held_);
    other.held_.clear();
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  close();
}

void OpenFolder::close() {
  if (folder_ != nullptr) CloseHandle(std::exchange(folder_, nullptr));
  for (void* handle : held_) CloseHandle(handle);
  held_.clear();
}

std::expected<OpenFolder, std::string> open_folder(const fs::path& resolved) {
  if (!resolved.is_absolute()) return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
  for (const auto& part : resolved.relative_path()) {
    if (part == "." || part == "..") return std::unexpected(os_error_text(ERROR_INVALID_PARAMETER));
  }
  const fs::path path = without_trailing_separator(resolved);
  OpenFolder folder;
  folder.path_text_ = base::path_to_utf8(path);
  // Every folder on the way is held from the top down, none of them a reparse point, so none
  // can be swapped for a link while the folder is open.
  fs::path at = path.root_path();
  std::vector<fs::path> steps;
  for (const auto& part : path.relative_path()) {
    if (part.empty()) continue;
    at /= part;
    steps.push_back(at);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    auto held = hold_folder(steps[i].wstring(), info);
    if (!held) return std::unexpected(os_error_text(static_cast<long>(held.error())));
    folder.held_.push_back(held->release());
  }
  auto opened = hold_folder(path.wstring(), info);
  if (!opened) return std::unexpected(os_error_text(static_cast<long>(opened.error())));
  folder.folder_ = opened->release();
  folder.device_ = info.dwVolumeSerialNumber;
  folder.file_ = file_index(info);
  return folder;
}

std::expected<std::vector<std::string>, std::string> folders_holding(const OpenFolder& folder,
                                                                     std::string_view marker) {
  const std::wstring wide_marker = win32::to_wide(marker);
  std::vector<std::string> holding;
  Walk walk{base::path_from_utf8(folder.path_text_).wstring(), {}};
  const auto take_listing = [&]() -> std::expected<std::vector<Entry>, std::string> {
    auto entries = entries_of(walk.path);
    if (!entries) return entries;
    std::vector<Entry> folders;
    bool holds = false;
    for (auto& entry : *entries) {
      // Links and junctions lead elsewhere and are not walked into.
      if (!entry.is_folder() || entry.is_reparse_point()) continue;
      if (same_name(entry.name, wide_marker)) {
        holds = true;
      } else {
        folders.push_back(std::move(entry));
      }
    }
    if (holds) holding.push_back(win32::to_utf8(walk.path));
    return folders;
  };
  auto top = take_listing();
  if (!top) return std::unexpected(top.error());
  walk.levels.push_back(Level{UniqueHandle(), 0, 0, std::move(*top), walk.path.size()});
  while (!walk.levels.empty()) {
    Level& level = walk.levels.back();
    if (level.entries.empty()) {
      walk.pop();
      continue;
    }
    const Entry entry = std::move(level.entries.back());
    level.entries.pop_back();
    const std::size_t size = walk.path.size();
    walk.path.append(L"\\").append(entry.name);
    BY_HANDLE_FILE_INFORMATION info{};
    auto held = hold_folder(walk.path, info);
    // Gone, swapped for a link or closed to this user since the listing: not walked.
    if (!held || info.dwVolumeSerialNumber != folder.device_) {
      walk.path.resize(size);
      continue;
    }
    auto entries = take_listing();
    if (!entries) return std::unexpected(entries.error());
    walk.levels.push_back(Level{std::move(*held), info.dwVolumeSerialNumber, file_index(info),
                                std::move(*entries), walk.path.size()});
  }
  return holding;
}

std::vector<std::string> mount_points_within(const fs::path& given) {
  const fs::path folder = without_trailing_separator(given);
  std::vector<std::string> within;
  const auto top = entry_at(folder);
  if (!top || !top->is_folder()) return within;
  if (top->is_mount_point()) within.push_back(base::path_to_utf8(folder));
  if (!top->is_reparse_point()) collect_mount_points(folder, within);
  return within;
}

std::expected<void, std::string> remove_open_folder(OpenFolder&& given, std::string_view last) {
  OpenFolder folder = std::move(given);
  const std::wstring wide_last = win32::to_wide(last);
  Walk walk{base::path_from_utf8(folder.path_text_).wstring(), {}};
  {
    auto entries = entries_of(walk.path);
    if (!entries) return std::unexpected(entries.error());
    // Entries are taken from the back: the one to go last waits at the front.
    for (auto& entry : *entries) {
      if (same_name(entry.name, wide_last)) {
        std::swap(entry, entries->front());
        break;
      }
    }
    walk.levels.push_back(Level{UniqueHandle(), 0, 0, std::move(*entries), walk.path.size()});
  }
  while (true) {
    Level& level = walk.levels.back();
    if (level.entries.empty()) {
      if (walk.levels.size() == 1) break;
      const std::wstring path = walk.path;
      UniqueHandle held = std::move(level.folder);
      const DWORD volume = level.volume;
      const std::uint64_t index = level.index;
      walk.pop();
      if (auto removed = remove_held(std::move(held), path, volume, index); !removed) {
        return removed;
      }
      continue;
    }
    const Entry entry = std::move(level.entries.back());
    level.entries.pop_back();
    const std::wstring path = walk.path + L"\\" + entry.name;
    if (!entry.is_folder()) {
      // Files and file links go as names.
      if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return system_error_now();
      }
      continue;
    }
    if (entry.is_mount_point()) return std::unexpected(internal::mounted_at_text(path));
    if (entry.is_reparse_point()) {
      // A folder link goes as a link.
      if (!RemoveDirectoryW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return system_error_now();
      }
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    auto held = hold_folder(path, info);
    if (!held) {
      if (held.error() == ERROR_FILE_NOT_FOUND) continue;
      return std::unexpected(os_error_text(static_cast<long>(held.error())));
    }
    if (info.dwVolumeSerialNumber != folder.device_) {
      return std::unexpected(internal::mounted_at_text(path));
    }
    walk.path = path;
    auto entries = entries_of(walk.path);
    if (!entries) return std::unexpected(entries.error());
    walk.levels.push_back(Level{std::move(*held), info.dwVolumeSerialNumber, file_index(info),
                                std::move(*entries), walk.path.size()});
  }
  walk.levels.clear();
  if (folder.held_.empty()) return std::unexpected(os_error_text(ERROR_ACCESS_DENIED));
  UniqueHandle top(std::exchange(folder.folder_, nullptr));
  return remove_held(std::move(top), base::path_from_utf8(folder.path_text_).wstring(),
                     static_cast<DWORD>(folder.device_), folder.file_);
}

}  // namespace zorvek::platform

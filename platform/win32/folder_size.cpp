/*
 * Adds the size of a file or a whole directory tree to a total the caller supplies.
 * measure_directory_size resolves the starting path and either adds one file or hands over to
 * walk, which recurses through folders. The total is updated along the way, so after an error it
 * keeps what was already counted.
 */
#include "platform/folder_size.hpp"

#include <windows.h>

#include <limits>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

void add_saturating(std::uint64_t& total, std::uint64_t size) {
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  // Comparing with the remaining room avoids wraparound: with 10 left below the maximum, adding 20
  // gives the maximum.
  total = size > kMost - total ? kMost : total + size;
}

std::uint64_t size_of(DWORD high, DWORD low) {
  // The high half must be widened before the shift, as a 32-bit value cannot be shifted by 32.
  // High 1 and low 5 give 4294967301.
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

std::expected<void, std::string> walk(const std::wstring& folder, std::uint64_t& total) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  std::expected<void, std::string> result;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    // A symbolic link or junction (a name-surrogate reparse point) is neither counted nor
    // followed; the find data carries its tag.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(found.dwReserved0)) {
      continue;
    }
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // The search handle stays open during the recursion, one per level. An inner error stops the
      // outer loops too, but each level still reaches its FindClose.
      if (auto inner = walk(folder + L"\\" + std::wstring(name), total); !inner) {
        result = std::move(inner);
        break;
      }
    } else {
      add_saturating(total, size_of(found.nFileSizeHigh, found.nFileSizeLow));
    }
  } while (FindNextFileW(search, &found));
  // Only a loop that ended by itself leaves FindNextFileW's error to inspect, and it must be read
  // before FindClose can change it.
  if (result && GetLastError() != ERROR_NO_MORE_FILES)
    result = std::unexpected(last_os_error_text());
  FindClose(search);
  return result;
}

}  // namespace

std::expected<void, std::string> measure_directory_size(const std::filesystem::path& path,
                                                        std::uint64_t& total) {
  // Opening the path itself follows a link or junction, as measuring through it asks.
  HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A path that cannot be opened or queried counts as nothing and is no error, unlike a folder
  // that fails inside walk.
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return {};
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    add_saturating(total, size_of(info.nFileSizeHigh, info.nFileSizeLow));
    return {};
  }
  return walk(path.wstring(), total);
}

}  // namespace zorvek::platform

#include "platform/path_identity.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.hpp"

namespace zorvek::platform {

std::string path_identity(std::string_view path) {
  std::wstring wide = win32::to_wide(internal::resolved_normal_path(path));
  std::ranges::replace(wide, L'/', L'\\');
  if (wide.empty()) return {};
  // File names on Windows compare without regard to case, by the system's own upper-case
  // mapping rather than by any one language's rules.
  std::wstring upper(wide.size(), L'\0');
  const int written = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                    static_cast<int>(wide.size()), upper.data(),
                                    static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (written > 0) {
    upper.resize(static_cast<std::size_t>(written));
    wide = std::move(upper);
  }
  return win32::to_utf8(wide);
}

namespace internal {

bool is_missing_part(const std::error_code& ec) {
  // The standard library gives the C library's numbers for some calls and the system's for
  // others.
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return true;
  if (ec.category() != std::system_category()) return false;
  const auto code = static_cast<DWORD>(ec.value());
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
}

}  // namespace internal

}  // namespace zorvek::platform

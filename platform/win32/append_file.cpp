/*
 * Appends bytes to a file, creating it when absent; bytes written before a failure stay in the
 * file.
 */
#include "platform/append_file.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  // Append access without general write access makes the system place each write at the file's
  // current end, even when others are appending too.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  std::expected<void, std::string> result;
  while (result && !bytes.empty()) {
    // WriteFile takes a 32-bit count, so longer input goes out in pieces of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      result = std::unexpected(last_os_error_text());
    } else {
      bytes.remove_prefix(written);
    }
  }
  CloseHandle(file);
  return result;
}

}  // namespace zorvek::platform

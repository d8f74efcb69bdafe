#include "platform/atomic_file.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

std::atomic<unsigned> g_counter{0};

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const auto temp = folder / fmt::format(".{}.{}.{}.tmp", path.filename().string(),
                                         GetCurrentProcessId(), g_counter.fetch_add(1));
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
  std::expected<void, std::string> result;
  while (result && !contents.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, contents.data(), chunk, &written, nullptr)) {
      result = std::unexpected(last_os_error_text());
    } else {
      contents.remove_prefix(written);
    }
  }
  if (result && !FlushFileBuffers(file)) result = std::unexpected(last_os_error_text());
  CloseHandle(file);
  if (result && !MoveFileExW(temp.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = std::unexpected(last_os_error_text());
  }
  if (!result) DeleteFileW(temp.c_str());
  return result;
}

}  // namespace zorvek::platform

/*
 * Reports the running process's id and executable path, and ends the process at once without
 * normal exit handling.
 */
#include "platform/current_process.hpp"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(GetCurrentProcessId());
}

std::expected<std::filesystem::path, std::string> current_executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::unexpected(last_os_error_text());
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260 to
    // 520 and on, until there is room to spare.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

void end_process_now(int code) {
  // Termination skips the C runtime's cleanup, so buffered output would be lost without these
  // flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  std::_Exit(code);
}

}  // namespace zorvek::platform

/*
 * Blocking read and write helpers over raw handles, which they borrow and do not close. read_some
 * makes one call and folds a closed peer into 0; write_all repeats until every byte is taken.
 */
#include "platform/win32/handle.hpp"

#include <algorithm>

#include "platform/os_error.hpp"

namespace zorvek::platform::win32 {

std::expected<std::size_t, std::string> read_some(HANDLE handle, std::span<char> buffer) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  }
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so larger buffers are capped at 1 GiB per call.
  const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
  if (ReadFile(handle, buffer.data(), want, &got, nullptr)) return got;
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
      error == ERROR_PIPE_NOT_CONNECTED) {
    return 0;
  }
  // A message longer than the buffer: the bytes received are valid and the rest waits for the next
  // read.
  if (error == ERROR_MORE_DATA) return got;
  return std::unexpected(os_error_text(static_cast<long>(error)));
}

std::expected<void, std::string> write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), want, &wrote, nullptr)) {
      return std::unexpected(last_os_error_text());
    }
    bytes.remove_prefix(wrote);
  }
  return {};
}

}  // namespace zorvek::platform::win32

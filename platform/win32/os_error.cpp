/*
 * Turns Windows error numbers into UTF-8 text using the system's own messages.
 */
#include "platform/os_error.hpp"

#include <windows.h>

#include "platform/win32/wide.hpp"

namespace zorvek::platform {

std::string os_error_message(long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
  // the cast and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Unknown error";
  std::wstring text(buffer, length);
  LocalFree(buffer);
  // System messages usually end in a line break, which would split a longer message.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return win32::to_utf8(text);
}

std::string last_os_error_text() {
  return os_error_text(static_cast<long>(GetLastError()));
}

}  // namespace zorvek::platform

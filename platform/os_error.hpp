// Operating-system errors in the system's text form "{message} (os error {n})".
#pragma once

#include <string>
#include <system_error>

namespace zorvek::platform {

// The system's message for an error number (errno on Linux, a Win32 error code on Windows).
[[nodiscard]] std::string os_error_message(long code);

// "{message} (os error {code})".
[[nodiscard]] std::string os_error_text(long code);

// The text of the calling thread's last error (errno / GetLastError()).
[[nodiscard]] std::string last_os_error_text();

// The text of a std::error_code from the standard library (std::filesystem and friends).
[[nodiscard]] std::string os_error_text(const std::error_code& ec);

}  // namespace zorvek::platform

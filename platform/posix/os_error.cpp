#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace zorvek::platform {

std::string os_error_message(long code) {
  char buffer[256];
  // GNU strerror_r returns the message pointer, which may or may not be `buffer`.
  const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return message;
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace zorvek::platform

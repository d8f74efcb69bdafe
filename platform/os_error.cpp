#include "platform/os_error.hpp"

#include "base/os_error.hpp"

namespace zorvek::platform {

std::string os_error_text(long code) {
  return base::os_error_text(os_error_message(code), code);
}

std::string os_error_text(const std::error_code& ec) {
  // The system category carries the native number; the generic one (errno values the standard
  // library maps itself) keeps the library's own message beside its number.
  if (ec.category() == std::system_category()) return os_error_text(ec.value());
  return base::os_error_text(ec.message(), ec.value());
}

}  // namespace zorvek::platform

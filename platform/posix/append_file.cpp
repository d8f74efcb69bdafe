/*
 * Appends bytes to a file, creating it if needed, and reports the first failure as the system's
 * error text.
 */
#include "platform/append_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::expected<void, std::string> result;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      result = std::unexpected(last_os_error_text());
      break;
    }
    // A write may take fewer bytes than asked: if 4 of 10 go out, the loop carries on with the
    // last 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // A close failure is reported only if no write error came first.
  if (::close(fd) != 0 && result) result = std::unexpected(last_os_error_text());
  return result;
}

}  // namespace zorvek::platform

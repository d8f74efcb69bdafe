/*
 * Writes the given bytes to a new file in a freshly made temporary folder and returns an object
 * that knows both paths. The folder comes first, then the file, the bytes and the close, and a
 * failure at any step returns its error text.
 */
#include "platform/private_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::expected<std::unique_ptr<PrivateFile>, std::string> write_private_file(
    std::string_view folder_prefix, std::string_view file_name, std::string_view contents) {
  std::error_code ec;
  const auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::string pattern = (temp / (std::string(folder_prefix) + "-XXXXXX")).string();
  // mkdtemp makes the folder 0700 under a name nobody could have prepared in advance.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(last_os_error_text());
  auto file = std::make_unique<PrivateFile>(pattern, std::filesystem::path(pattern) / file_name);
  int fd = ::open(file->path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  std::size_t written = 0;
  // A write may take fewer bytes than asked: of 10 bytes, if 4 go first, the next call starts at
  // offset 4 with 6 left.
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error_text(error));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(last_os_error_text());
  return file;
}

}  // namespace zorvek::platform

#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

std::atomic<unsigned> g_counter{0};

std::expected<void, std::string> write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    ssize_t n = ::write(fd, contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  const auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  const auto temp = folder / fmt::format(".{}.{}.{}.tmp", path.filename().string(), ::getpid(),
                                         g_counter.fetch_add(1));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_os_error_text());
  auto written = write_all(fd, contents);
  if (written && ::fsync(fd) != 0) written = std::unexpected(last_os_error_text());
  if (::close(fd) != 0 && written) written = std::unexpected(last_os_error_text());
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) {
    written = std::unexpected(last_os_error_text());
  }
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The rename itself must reach the disk, or a crash could bring the old file back.
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace zorvek::platform

#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

class FileLock : public InstanceLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }

 private:
  int fd_;
};

std::string lock_path(std::string_view key) {
  // The per-user runtime folder is private to the user; without one, the name carries the uid.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return fmt::format("{}/zorvek-{}.lock", runtime, key);
  }
  return fmt::format("/tmp/zorvek-{}-{}.lock", ::getuid(), key);
}

}  // namespace

std::expected<std::unique_ptr<InstanceLock>, std::string> acquire_instance_lock(
    std::string_view key) {
  const std::string path = lock_path(key);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::unique_ptr<InstanceLock>();
    return std::unexpected(os_error_text(error));
  }
  return std::make_unique<FileLock>(fd);
}

}  // namespace zorvek::platform

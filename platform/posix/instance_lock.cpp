#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/path_text.hpp"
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

// A folder of the shared temporary folder that only this user can write: made 0700, or, when it
// exists already, taken only if it is a real folder of this user that nobody else may write.
// Otherwise another local user could hold our lock (or plant a link) before we start.
std::expected<std::string, std::string> private_temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
  const std::string folder = fmt::format("{}/zorvek-{}", root, ::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(last_os_error_text());
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(last_os_error_text());
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
    return std::unexpected(fmt::format("{} is not a private folder of this user", folder));
  }
  return folder;
}

std::expected<std::string, std::string> lock_path(std::string_view key,
                                                  const std::filesystem::path& private_folder) {
  // The per-user runtime folder is private to the user.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    return fmt::format("{}/zorvek-{}.lock", runtime, key);
  }
  if (auto folder = private_temp_folder()) return fmt::format("{}/{}.lock", *folder, key);
  // Someone else holds the temporary folder's name: without a lock two instances could each
  // start the same pier, so the lock moves to the folder the caller owns.
  std::error_code ec;
  std::filesystem::create_directories(private_folder, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return base::path_to_utf8(private_folder / fmt::format("zorvek-{}.lock", key));
}

}  // namespace

std::expected<std::unique_ptr<InstanceLock>, std::string> acquire_instance_lock(
    std::string_view key, const std::filesystem::path& private_folder) {
  const auto path = lock_path(key, private_folder);
  if (!path) return std::unexpected(path.error());
  int fd = ::open(path->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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

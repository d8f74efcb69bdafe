/*
 * Replaces a file's contents so that a reader sees either the old file or the complete new one.
 * The new bytes go to a freshly created temporary in the target's own folder, are synced and then
 * renamed over the target. The order of write, fsync, close and rename matters; a failure at any
 * of them removes the temporary and leaves the target as it was. The same exclusive-create loop
 * also serves callers who only want a temporary's path.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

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

// A bare name such as "a.txt" has an empty parent path; "." stands in so that the result can be
// opened as a folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Nothing closes fd by itself: whoever receives this struct must do so.
struct OpenTemporary {
  std::filesystem::path path;
  int fd = -1;
};

// A name that exists already (left by an earlier process with this id, say) is passed over for
// a new one; any other failure is the answer.
std::expected<OpenTemporary, std::string> open_temporary_beside(
    const std::filesystem::path& target) {
  for (int attempt = 0;; ++attempt) {
    OpenTemporary temp;
    temp.path = folder_of(target) / internal::temporary_name(target.filename().string(),
                                                             static_cast<std::uint32_t>(::getpid()),
                                                             internal::random_tag());
    // O_EXCL makes the open fail on a name that exists, symbolic links included, so the descriptor
    // always belongs to a file made here.
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (temp.fd >= 0) return temp;
    // Attempts count from 0, so the last one is kTemporaryAttempts - 1 and its EEXIST is returned
    // to the caller.
    if (errno != EEXIST || attempt + 1 == internal::kTemporaryAttempts) {
      return std::unexpected(last_os_error_text());
    }
  }
}

}  // namespace

namespace internal {

// Best effort: a file that cannot be opened is skipped silently. On Linux the kernel is asked to
// start writing the file's dirty pages, which is no promise that they have reached the disk.
void start_writeback(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
#ifdef __linux__
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  ::close(fd);
}

}  // namespace internal

std::expected<std::filesystem::path, std::string> create_temporary_beside(
    const std::filesystem::path& target) {
  auto temp = open_temporary_beside(target);
  if (!temp) return std::unexpected(temp.error());
  ::close(temp->fd);
  // The empty file stays on disk; renaming or removing it is up to the caller.
  return std::move(temp->path);
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  const auto folder = folder_of(path);
  auto opened = open_temporary_beside(path);
  if (!opened) return std::unexpected(opened.error());
  const std::filesystem::path& temp = opened->path;
  const int fd = opened->fd;
  auto written = write_all(fd, contents);
  // Synced before the rename, so that a crash cannot leave the target's name on contents that
  // never reached the disk.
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

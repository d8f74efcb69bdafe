/*
 * Adds the sizes of the regular files below a path to a caller's running total. Folders are walked
 * depth first, every level adding to the same total, and the first error ends the whole walk. The
 * total is never reset, so after an error it still holds what was counted up to then.
 */
#include "platform/folder_size.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

void add_saturating(std::uint64_t& total, std::uint64_t size) {
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  // Compares with the room left because total + size could itself wrap: with 10 left below the
  // maximum, a size of 11 gives the maximum.
  total = size > kMost - total ? kMost : total + size;
}

// Walks an open folder; takes ownership of `fd`. Entries are looked at relative to the folder's
// descriptor, so the walk never builds a path and never leaves the tree through a renamed
// parent.
std::expected<void, std::string> walk(int fd, std::uint64_t& total) {
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    auto error = last_os_error_text();
    // fdopendir takes the descriptor over only on success, so here it must still be closed by
    // hand; otherwise closedir does it.
    close(fd);
    return std::unexpected(error);
  }
  std::expected<void, std::string> result;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // the two apart.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) result = std::unexpected(last_os_error_text());
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    struct stat st {};
    bool have_stat = false;
    // A regular file needs the stat for its size, and DT_UNKNOWN because some file systems report
    // no type. Entries already known as folders or links skip the call.
    if (type == DT_UNKNOWN || type == DT_REG) {
      if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        result = std::unexpected(last_os_error_text());
        break;
      }
      have_stat = true;
      type = S_ISLNK(st.st_mode)   ? DT_LNK
             : S_ISDIR(st.st_mode) ? DT_DIR
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      // With O_NOFOLLOW, a folder swapped for a symbolic link since it was listed gives an error
      // and does not lead the walk elsewhere.
      const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        result = std::unexpected(last_os_error_text());
        break;
      }
      if (auto inner = walk(child, total); !inner) {
        result = std::move(inner);
        break;
      }
    } else if (type == DT_REG && have_stat) {
      add_saturating(total, static_cast<std::uint64_t>(st.st_size));
    }
    // Links, and whatever is neither file nor folder, add nothing.
  }
  closedir(dir);
  return result;
}

}  // namespace

std::expected<void, std::string> measure_directory_size(const std::filesystem::path& path,
                                                        std::uint64_t& total) {
  struct stat st {};
  // Unlike the walk, this follows a symbolic link given as the path itself. A path that cannot be
  // looked up adds nothing and is no error.
  if (stat(path.c_str(), &st) != 0) return {};
  if (S_ISREG(st.st_mode)) {
    add_saturating(total, static_cast<std::uint64_t>(st.st_size));
    return {};
  }
  if (!S_ISDIR(st.st_mode)) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_os_error_text());
  return walk(fd, total);
}

}  // namespace zorvek::platform

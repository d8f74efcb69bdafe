#include "platform/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/internal/not_a_folder.hpp"
#include "platform/internal/tree_walk.hpp"
#include "platform/os_error.hpp"
#include "platform/path_identity.hpp"
#include "platform/posix/fd.hpp"

namespace zorvek::platform {

namespace fs = std::filesystem;

namespace {

using posix::UniqueFd;

std::unexpected<std::string> system_error_now() {
  return std::unexpected(os_error_text(static_cast<long>(errno)));
}

// The names in an open folder, read before anything of it is removed: removing entries while a
// listing is read may make it skip some.
std::expected<std::vector<std::string>, std::string> names_in(int folder) {
  const int listing_fd = ::dup(folder);
  if (listing_fd < 0) return system_error_now();
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return std::unexpected(os_error_text(static_cast<long>(error)));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return std::unexpected(os_error_text(static_cast<long>(error)));
  return names;
}

struct Walk {
  dev_t device;
  // Mount points inside the top folder, resolved: a bind mount of a folder of the same file
  // system has the same device number and is only known from the mount table.
  std::set<fs::path> mounts;
  fs::path resolved_top;
};

std::expected<void, std::string> remove_folder_contents(const Walk& walk, int folder,
                                                        const fs::path& shown,
                                                        const fs::path& resolved,
                                                        std::optional<std::string_view> last);

std::expected<void, std::string> remove_entry(const Walk& walk, int folder, const std::string& name,
                                              const fs::path& shown, const fs::path& resolved) {
  struct stat entry {};
  if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone since the listing: nothing left to remove.
    if (errno == ENOENT) return {};
    return system_error_now();
  }
  if (!S_ISDIR(entry.st_mode)) {
    // Files, links (never followed), sockets and the like go as names.
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return system_error_now();
    return {};
  }
  const fs::path inner_shown = shown / name;
  const fs::path inner_resolved = resolved / name;
  if (entry.st_dev != walk.device || walk.mounts.contains(inner_resolved)) {
    return std::unexpected(internal::mounted_at_text(inner_shown));
  }
  UniqueFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner) return system_error_now();
  if (auto emptied =
          remove_folder_contents(walk, inner.get(), inner_shown, inner_resolved, std::nullopt);
      !emptied) {
    return emptied;
  }
  inner.reset();
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return system_error_now();
  }
  return {};
}

std::expected<void, std::string> remove_folder_contents(const Walk& walk, int folder,
                                                        const fs::path& shown,
                                                        const fs::path& resolved,
                                                        std::optional<std::string_view> last) {
  auto names = names_in(folder);
  if (!names) return std::unexpected(names.error());
  bool has_last = false;
  for (const auto& name : *names) {
    if (last && name == *last) {
      has_last = true;
      continue;
    }
    if (auto removed = remove_entry(walk, folder, name, shown, resolved); !removed) return removed;
  }
  if (has_last) return remove_entry(walk, folder, std::string(*last), shown, resolved);
  return {};
}

}  // namespace

std::vector<std::string> mount_points_within(const fs::path& folder) {
  const fs::path place = base::path_from_utf8(resolved_path(base::path_to_utf8(folder)));
  std::ifstream file("/proc/self/mountinfo", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> within;
  for (auto& point : internal::mountinfo_mount_points(table)) {
    // A folder mounted over twice is listed once.
    if (internal::is_at_or_within(fs::path(point), place) &&
        std::ranges::find(within, point) == within.end()) {
      within.push_back(std::move(point));
    }
  }
  return within;
}

std::expected<void, std::string> remove_dir_all_last(const fs::path& given, std::string_view last) {
  // "link/" would have the system follow the link to the folder it leads to.
  fs::path path = given;
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  struct stat top {};
  if (::lstat(path.c_str(), &top) != 0) return system_error_now();
  if (S_ISLNK(top.st_mode)) {
    if (::unlink(path.c_str()) != 0) return system_error_now();
    return {};
  }
  if (!S_ISDIR(top.st_mode)) return std::unexpected(os_error_text(internal::kNotAFolderError));
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) return system_error_now();
  Walk walk{top.st_dev, {}, base::path_from_utf8(resolved_path(base::path_to_utf8(path)))};
  for (const auto& point : mount_points_within(walk.resolved_top)) {
    if (fs::path(point) != walk.resolved_top) walk.mounts.insert(fs::path(point));
  }
  if (auto emptied = remove_folder_contents(walk, folder.get(), path, walk.resolved_top, last);
      !emptied) {
    return emptied;
  }
  folder.reset();
  if (::rmdir(path.c_str()) != 0) return system_error_now();
  return {};
}

}  // namespace zorvek::platform

#include "platform/remove_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "platform/internal/tree_walk.hpp"
#include "platform/os_error.hpp"
#include "platform/path_identity.hpp"
#include "platform/posix/fd.hpp"

namespace zorvek::platform {

namespace fs = std::filesystem;

namespace {

using posix::UniqueFd;

// A folder inside is opened only as a folder and never through a link: a link swapped in for it
// after the listing makes the open fail instead of leading elsewhere.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Descriptors kept open while a walk goes deep: the last `kRecent` levels, and anchors spread
// evenly over the levels above them (at most `kAnchors`), from which a closed level is opened
// again by its names.
constexpr std::size_t kRecent = 32;
constexpr std::size_t kAnchors = 32;

std::unexpected<std::string> system_error(int error) {
  return std::unexpected(os_error_text(static_cast<long>(error)));
}

std::unexpected<std::string> replaced(std::string_view path) {
  return std::unexpected(fmt::format("folder {} was replaced while it was walked", path));
}

struct Entry {
  std::string name;
  unsigned char type;  // DT_DIR, DT_REG, … or DT_UNKNOWN where the file system does not say
};

struct Level {
  std::string name;  // in the level above; empty for the top
  dev_t device;
  ino_t file;
  UniqueFd fd;                 // closed while the level is neither recent nor an anchor
  std::vector<Entry> entries;  // what is left to do here, taken from the back
  std::size_t text_size;       // the length of the walk's path text down to this level
};

// A depth-first walk down from an open folder, one level per folder on the way down, holding a
// bounded number of them open.
class Walk {
 public:
  Walk(int top, const OpenFolder& folder, dev_t device, ino_t file) : text_(folder.path_text()) {
    levels_.push_back(Level{{}, device, file, UniqueFd(top), {}, text_.size()});
  }

  [[nodiscard]] std::vector<Level>& levels() { return levels_; }
  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] dev_t top_device() const { return levels_.front().device; }

  // Every entry of an open folder, its kind as the listing tells it, read whole before anything
  // of it is removed: removing entries while a listing is read may make it skip some.
  std::expected<std::vector<Entry>, std::string> list(int fd) {
    // The top folder may have been listed already through the same open file.
    if (::lseek(fd, 0, SEEK_SET) < 0) return system_error(errno);
    std::vector<Entry> entries;
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer_.data(), buffer_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return system_error(errno);
      }
      if (got == 0) return entries;
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
        at += entry->d_reclen;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(Entry{std::string(name), entry->d_type});
      }
    }
  }

  // The path text of `name` inside the deepest level.
  [[nodiscard]] std::string text_of(std::string_view name) const {
    std::string inner = text_;
    if (inner.back() != '/') inner.push_back('/');
    inner.append(name);
    return inner;
  }

  // Makes the open folder `fd`, found as `name` in the deepest level, the new deepest level.
  void push(std::string name, UniqueFd fd, const struct stat& status, std::vector<Entry> entries) {
    if (text_.back() != '/') text_.push_back('/');
    text_.append(name);
    levels_.push_back(Level{std::move(name), status.st_dev, status.st_ino, std::move(fd),
                            std::move(entries), text_.size()});
    const std::size_t deepest = levels_.size() - 1;
    if (deepest / stride_ > kAnchors) {
      stride_ *= 2;
      for (std::size_t i = 1; i + kRecent <= deepest; ++i) {
        if (!kept(i, deepest)) levels_[i].fd.reset();
      }
    } else if (deepest >= kRecent && !kept(deepest - kRecent, deepest)) {
      levels_[deepest - kRecent].fd.reset();
    }
  }

  void pop() {
    levels_.pop_back();
    text_.resize(levels_.back().text_size);
  }

  // The descriptor of level `index`, opened again by the names down from the nearest level
  // still open if it was closed. Each level opened again must be the folder first found there.
  std::expected<int, std::string> fd_of(std::size_t index) {
    if (levels_[index].fd) return levels_[index].fd.get();
    std::size_t open = index;
    while (!levels_[open].fd) --open;
    const std::size_t deepest = levels_.size() - 1;
    for (std::size_t i = open + 1; i <= index; ++i) {
      Level& level = levels_[i];
      const std::string_view shown = std::string_view(text_).substr(0, level.text_size);
      UniqueFd fd(::openat(levels_[i - 1].fd.get(), level.name.c_str(), kFolderFlags));
      if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return replaced(shown);
        return system_error(errno);
      }
      struct stat status {};
      if (::fstat(fd.get(), &status) != 0) return system_error(errno);
      if (status.st_dev != level.device || status.st_ino != level.file) return replaced(shown);
      level.fd = std::move(fd);
      // The one above was needed only to reach this one.
      if (i - 1 > open && !kept(i - 1, deepest)) levels_[i - 1].fd.reset();
    }
    return levels_[index].fd.get();
  }

 private:
  [[nodiscard]] bool kept(std::size_t index, std::size_t deepest) const {
    return index == 0 || index + kRecent > deepest || index % stride_ == 0;
  }

  std::vector<Level> levels_;
  std::string text_;
  std::size_t stride_ = kRecent;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16);
};

// The kind of an entry the listing did not name (DT_UNKNOWN), without following a link, or
// nothing if it is gone.
std::expected<std::optional<unsigned char>, std::string> kind_at(int folder, const Entry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type;
  struct stat status {};
  if (::fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return system_error(errno);
  }
  return static_cast<unsigned char>(S_ISDIR(status.st_mode) ? DT_DIR : DT_REG);
}

// A descriptor of its own for the walk's top level, which the walk closes when it ends.
std::expected<int, std::string> walk_top(int folder) {
  const int top = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (top < 0) return system_error(errno);
  return top;
}

// The mount points at or inside the folder named by `text`, taken as it is spelled.
std::vector<std::string> mount_points_at_or_within(std::string_view text) {
  std::ifstream file("/proc/self/mountinfo", std::ios::binary);
  const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> within;
  for (auto& point : internal::mountinfo_mount_points(table)) {
    // A folder mounted over twice is listed once.
    if (at_or_inside(point, text) && std::ranges::find(within, point) == within.end()) {
      within.push_back(std::move(point));
    }
  }
  return within;
}

}  // namespace

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : path_text_(std::move(other.path_text_)),
      device_(other.device_),
      file_(other.file_),
      folder_(std::exchange(other.folder_, -1)),
      parent_(std::exchange(other.parent_, -1)),
      name_(std::move(other.name_)) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    close();
    path_text_ = std::move(other.path_text_);
    device_ = other.device_;
    file_ = other.file_;
    folder_ = std::exchange(other.folder_, -1);
    parent_ = std::exchange(other.parent_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  close();
}

void OpenFolder::close() {
  if (folder_ >= 0) ::close(std::exchange(folder_, -1));
  if (parent_ >= 0) ::close(std::exchange(parent_, -1));
}

std::expected<OpenFolder, std::string> open_folder(const fs::path& resolved) {
  if (!resolved.is_absolute()) return system_error(EINVAL);
  std::vector<std::string> parts;
  for (const auto& part : resolved.relative_path()) {
    // A trailing separator is an empty last part.
    if (part.empty()) continue;
    if (part == "." || part == "..") return system_error(EINVAL);
    parts.push_back(part.string());
  }
  OpenFolder folder;
  // The root is the one part that cannot be a link.
  UniqueFd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) return system_error(errno);
  folder.path_text_.push_back('/');
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // Only looked through, so a folder on the way needs no right to be listed.
    UniqueFd next(
        ::openat(at.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return system_error(errno);
    at = std::move(next);
    folder.path_text_.append(parts[i]).push_back('/');
  }
  if (parts.empty()) {
    folder.folder_ = at.release();
  } else {
    UniqueFd opened(::openat(at.get(), parts.back().c_str(), kFolderFlags));
    if (!opened) return system_error(errno);
    folder.path_text_.append(parts.back());
    folder.name_ = parts.back();
    folder.folder_ = opened.release();
    folder.parent_ = at.release();
  }
  struct stat status {};
  if (::fstat(folder.folder_, &status) != 0) return system_error(errno);
  folder.device_ = status.st_dev;
  folder.file_ = status.st_ino;
  return folder;
}

std::expected<std::vector<std::string>, std::string> folders_holding(const OpenFolder& folder,
                                                                     std::string_view marker) {
  auto top = walk_top(folder.folder_);
  if (!top) return std::unexpected(top.error());
  Walk walk(*top, folder, static_cast<dev_t>(folder.device_), static_cast<ino_t>(folder.file_));
  std::vector<std::string> holding;
  // Keeps the folders of a listing to walk into, and notes whether it holds the marker.
  const auto take_listing = [&](int fd) -> std::expected<std::vector<Entry>, std::string> {
    auto entries = walk.list(fd);
    if (!entries) return entries;
    std::vector<Entry> folders;
    bool holds = false;
    for (auto& entry : *entries) {
      auto kind = kind_at(fd, entry);
      if (!kind) return std::unexpected(kind.error());
      if (*kind != DT_DIR) continue;
      if (entry.name == marker) {
        holds = true;
      } else {
        folders.push_back(std::move(entry));
      }
    }
    if (holds) holding.push_back(walk.text());
    return folders;
  };
  {
    auto entries = take_listing(walk.levels().front().fd.get());
    if (!entries) return std::unexpected(entries.error());
    walk.levels().front().entries = std::move(*entries);
  }
  while (!walk.levels().empty()) {
    const std::size_t deepest = walk.levels().size() - 1;
    if (walk.levels()[deepest].entries.empty()) {
      if (deepest == 0) break;
      walk.pop();
      continue;
    }
    const Entry entry = std::move(walk.levels()[deepest].entries.back());
    walk.levels()[deepest].entries.pop_back();
    auto fd = walk.fd_of(deepest);
    if (!fd) return std::unexpected(fd.error());
    UniqueFd inner(::openat(*fd, entry.name.c_str(), kFolderFlags));
    if (!inner) {
      // Gone, swapped for a link or a file since the listing, or closed to this user: nothing
      // of it is walked.
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EACCES) continue;
      return system_error(errno);
    }
    struct stat status {};
    if (::fstat(inner.get(), &status) != 0) return system_error(errno);
    if (status.st_dev != walk.top_device()) continue;
    walk.push(entry.name, std::move(inner), status, {});
    auto entries = take_listing(walk.levels().back().fd.get());
    if (!entries) return std::unexpected(entries.error());
    walk.levels().back().entries = std::move(*entries);
  }
  return holding;
}

std::vector<std::string> mount_points_within(const fs::path& folder) {
  return mount_points_at_or_within(resolved_path(folder.string()));
}

std::expected<void, std::string> remove_open_folder(OpenFolder&& given, std::string_view last) {
  OpenFolder folder = std::move(given);
  // A bind mount of a folder of the same file system has the same device number and is only
  // known from the mount table.
  std::set<std::string> mounts;
  for (auto& point : mount_points_at_or_within(folder.path_text_)) {
    if (point == folder.path_text_) return std::unexpected(internal::mounted_at_text(point));
    mounts.insert(std::move(point));
  }
  auto top = walk_top(folder.folder_);
  if (!top) return std::unexpected(top.error());
  Walk walk(*top, folder, static_cast<dev_t>(folder.device_), static_cast<ino_t>(folder.file_));
  {
    auto entries = walk.list(walk.levels().front().fd.get());
    if (!entries) return std::unexpected(entries.error());
    // Entries are taken from the back: the one to go last waits at the front.
    const auto kept = std::ranges::find(*entries, last, &Entry::name);
    if (kept != entries->end()) std::iter_swap(entries->begin(), kept);
    walk.levels().front().entries = std::move(*entries);
  }
  while (true) {
    const std::size_t deepest = walk.levels().size() - 1;
    Level& level = walk.levels()[deepest];
    if (level.entries.empty()) {
      if (deepest == 0) break;
      // The folder is empty: its entry goes, while it still names this folder.
      level.fd.reset();
      const std::string name = std::move(level.name);
      const dev_t device = level.device;
      const ino_t file = level.file;
      auto parent = walk.fd_of(deepest - 1);
      if (!parent) return std::unexpected(parent.error());
      struct stat status {};
      if (::fstatat(*parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return system_error(errno);
      } else if (status.st_dev != device || status.st_ino != file) {
        return replaced(walk.text());
      } else if (::unlinkat(*parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return system_error(errno);
      }
      walk.pop();
      continue;
    }
    const Entry entry = std::move(level.entries.back());
    level.entries.pop_back();
    auto fd = walk.fd_of(deepest);
    if (!fd) return std::unexpected(fd.error());
    auto kind = kind_at(*fd, entry);
    if (!kind) return std::unexpected(kind.error());
    if (!*kind) continue;
    if (**kind != DT_DIR) {
      // Files, links (never followed), sockets and the like go as names.
      if (::unlinkat(*fd, entry.name.c_str(), 0) == 0 || errno == ENOENT) continue;
      // A folder put in its place since the listing is walked as a folder.
      if (errno != EISDIR) return system_error(errno);
    }
    UniqueFd inner(::openat(*fd, entry.name.c_str(), kFolderFlags));
    if (!inner) {
      if (errno == ENOENT) continue;
      if (errno != ELOOP && errno != ENOTDIR) return system_error(errno);
      // No longer a folder (a link or a file swapped in): it goes as a name.
      if (::unlinkat(*fd, entry.name.c_str(), 0) == 0 || errno == ENOENT) continue;
      return system_error(errno);
    }
    struct stat status {};
    if (::fstat(inner.get(), &status) != 0) return system_error(errno);
    if (status.st_dev != walk.top_device() ||
        (!mounts.empty() && mounts.contains(walk.text_of(entry.name)))) {
      return std::unexpected(internal::mounted_at_text(walk.text_of(entry.name)));
    }
    auto entries = walk.list(inner.get());
    if (!entries) return std::unexpected(entries.error());
    walk.push(entry.name, std::move(inner), status, std::move(*entries));
  }
  walk.levels().clear();
  ::close(std::exchange(folder.folder_, -1));
  if (folder.parent_ < 0) return system_error(EBUSY);
  struct stat status {};
  if (::fstatat(folder.parent_, folder.name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return system_error(errno);
  }
  if (status.st_dev != static_cast<dev_t>(folder.device_) ||
      status.st_ino != static_cast<ino_t>(folder.file_)) {
    return replaced(folder.path_text_);
  }
  if (::unlinkat(folder.parent_, folder.name_.c_str(), AT_REMOVEDIR) != 0) {
    return system_error(errno);
  }
  return {};
}

}  // namespace zorvek::platform

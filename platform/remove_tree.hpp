// Deleting a pier's folder with everything in it, without ever leaving it.
//
// The folder is opened once, from its resolved path, with no link followed anywhere on the way.
// Everything after that works from the open folder (names relative to open folders, never a whole
// path again), so a folder on the path that is swapped for a link while the deletion runs cannot
// lead it anywhere else: the swap makes the opening fail, or comes too late to matter.
//
//   auto folder = platform::open_folder(resolved);  // "/home/me/ships/zod", links resolved
//   if (!folder) return folder.error();
//   auto piers = platform::folders_holding(*folder, ".urb");  // every pier at or inside it
//   if (auto why = platform::mounted_at_refusal(resolved)) return *why;
//   auto removed = platform::remove_open_folder(std::move(*folder), ".urb");
//
// The walks keep memory in proportion to the depth of the tree and a bounded number of folders
// open, however deep it goes: a chain of thousands of nested folders is walked like any other.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// A folder opened once: it stays the folder that was opened wherever its path leads later.
// Movable, not copyable; closing it leaves the folder as it is.
class OpenFolder {
 public:
  OpenFolder(OpenFolder&& other) noexcept;
  OpenFolder& operator=(OpenFolder&& other) noexcept;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();

  // The path it was opened by, UTF-8 without a trailing separator: for messages, and the root
  // of the paths `folders_holding` answers.
  [[nodiscard]] const std::string& path_text() const { return path_text_; }

 private:
  OpenFolder() = default;
  void close();
  friend std::expected<OpenFolder, std::string> open_folder(const std::filesystem::path&);
  friend std::expected<std::vector<std::string>, std::string> folders_holding(const OpenFolder&,
                                                                              std::string_view);
  friend std::expected<void, std::string> remove_open_folder(OpenFolder&&, std::string_view);

  std::string path_text_;
  // Which folder it is (device and inode; volume and file index on Windows): the entry in its
  // parent is removed only while it still names this folder.
  std::uint64_t device_ = 0;
  std::uint64_t file_ = 0;
#ifdef _WIN32
  void* folder_ = nullptr;   // HANDLE
  std::vector<void*> held_;  // the folders on its path, held so that none can be swapped
#else
  int folder_ = -1;
  int parent_ = -1;   // -1 for the root folder, which has none
  std::string name_;  // its name in the parent
#endif
};

// Opens the folder at `resolved`, an absolute path with every link and `..` already resolved.
// Each part is taken from the one before, starting at the root, and none is followed if it is a
// link (on Windows: a reparse point), so a link anywhere on the path gives the system's text
// (a link loop or "not a directory" on Linux); so does a part that is missing or a file. A
// relative path, or one holding `.` or `..`, gives the system's text for an invalid argument.
// On Windows every folder on the path is held against renaming while the folder is open, and a
// mount point or junction at `resolved` is a reparse point, refused as a link is.
[[nodiscard]] std::expected<OpenFolder, std::string> open_folder(
    const std::filesystem::path& resolved);

// The folders at or inside `folder` that hold a folder named `marker` (a pier's `.urb`), as
// UTF-8 paths built from `folder.path_text()`, parents before what lies inside them. Links are
// never followed, a `marker` folder is never entered, and another file system inside is not
// walked into. The system's text when a folder of it cannot be read, or "folder {} was replaced
// while it was walked" when one is moved or swapped under the walk.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> folders_holding(
    const OpenFolder& folder, std::string_view marker);

// Every mount point at or inside `folder` (Linux: /proc/self/mountinfo, bind mounts included;
// Windows: the folders inside it that are mount points or junctions), as UTF-8 paths.
[[nodiscard]] std::vector<std::string> mount_points_within(const std::filesystem::path& folder);

// Why a deletion of `folder` would reach another file system: "another file system is mounted
// at {}" naming the first mount point at or inside it (the folder itself counts), or nothing.
[[nodiscard]] std::optional<std::string> mounted_at_refusal(const std::filesystem::path& folder);

// Deletes everything inside the open folder and then the folder itself, its entry `last` (a
// pier's `.urb`) after everything else in it, so that a deletion stopped half way still leaves
// that entry. Links inside go as links and are never followed. It never enters another file
// system: the folder or a folder inside on another device or at a mount point stops it with
// "another file system is mounted at {}" before anything of that one is removed (the folder
// itself is refused before anything at all). The folder's own entry is removed only while it
// still names the opened folder, else "folder {} was replaced while it was walked"; any other
// failure gives the system's text.
[[nodiscard]] std::expected<void, std::string> remove_open_folder(OpenFolder&& folder,
                                                                  std::string_view last);

}  // namespace zorvek::platform

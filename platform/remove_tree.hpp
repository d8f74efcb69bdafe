// Deleting a folder with everything in it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// Deletes the folder at `path` and everything under it. Links inside are removed as links, never
// followed; a link at `path` itself is removed as a link. A file (not a folder) at `path` is left
// alone and gives the system's text for an invalid folder name. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> remove_dir_all(const std::filesystem::path& path);

// Every mount point at or inside `folder` (Linux: /proc/self/mountinfo, bind mounts included;
// Windows: the folders inside it that are mount points or junctions), as UTF-8 paths.
[[nodiscard]] std::vector<std::string> mount_points_within(const std::filesystem::path& folder);

// `remove_dir_all` for a folder whose entry `last` (a pier's `.urb`) must go after everything
// else in it, so that a deletion stopped half way still leaves that entry. The walk never enters
// another file system: a folder inside that lies on another device (or, on Windows, is a mount
// point) stops it with "another file system is mounted at {}" before anything of it is removed.
[[nodiscard]] std::expected<void, std::string> remove_dir_all_last(
    const std::filesystem::path& path, std::string_view last);

}  // namespace zorvek::platform

// Deleting a folder with everything in it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// Deletes the folder at `path` and everything under it. Links inside are removed as links, never
// followed; a link at `path` itself is removed as a link. A file (not a folder) at `path` is left
// alone and gives the system's text for an invalid folder name. The error is the system's text.
[[nodiscard]] std::expected<void, std::string> remove_dir_all(const std::filesystem::path& path);

}  // namespace zorvek::platform

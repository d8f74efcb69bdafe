// Showing a folder in the system's file manager.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// Starts the file manager on `folder` (Windows: `explorer <folder>`; Linux: `xdg-open <folder>`)
// from an argument list, so the folder's name is never read as a command, and does not wait for
// it. The error is the system's text when the program could not be started; what the file
// manager then does is not looked at.
[[nodiscard]] std::expected<void, std::string> open_in_file_manager(
    const std::filesystem::path& folder);

}  // namespace zorvek::platform

// Handing a folder or an address to the system's own program for it: the file manager, or the
// handler of the address's scheme (the browser for a web address).
//
//   if (auto opened = platform::open_url("http://localhost:8080"); !opened) report(opened.error());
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

// Hands `url` to the system's handler (Linux: `xdg-open <url>`; Windows: `explorer <url>`) as one
// argument and does not wait for it; the caller has already limited the address to the schemes
// it allows. The error is the system's text when the handler could not be started.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url);

}  // namespace zorvek::platform

// Appending to a file that others may read, write or delete meanwhile.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvek::platform {

// Opens `path` for appending (creating it when missing), appends `bytes`, closes it. The file is
// opened so that other programs may keep reading, writing or deleting it while it is open. The
// error is the system's text.
[[nodiscard]] std::expected<void, std::string> append_to_file(const std::filesystem::path& path,
                                                              std::string_view bytes);

}  // namespace zorvek::platform

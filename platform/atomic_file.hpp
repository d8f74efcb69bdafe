// Replacing a file's whole content so that a crash or a kill never leaves half a file.
//
// The text goes to a fresh temporary file in the same folder, is flushed to the disk, and is then
// renamed over the old file: a reader sees the old content or the new, never a mix. A failed
// write leaves the old file as it was and removes the temporary file.
//
//   if (auto ok = platform::write_file_atomic(dir / "zorvek_ships.json", text); !ok) ...
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvek::platform {

// Writes `contents` to `path`, creating or replacing it. The folder must exist. The error is the
// system's text ("{message} (os error {n})").
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view contents);

}  // namespace zorvek::platform

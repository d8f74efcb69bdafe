// Paths as UTF-8 text, the same on every platform.
//
// Texts in the system are UTF-8, but std::filesystem::path's narrow constructor and string()
// use the ANSI code page on Windows, which mangles any folder name outside it. These two go
// through char8_t so a path survives the round trip on both platforms.
//
//   std::filesystem::path folder = base::path_from_utf8(dest_dir);
//   std::string reply = base::path_to_utf8(folder / "urbit");
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvek::base {

[[nodiscard]] std::filesystem::path path_from_utf8(std::string_view text);
[[nodiscard]] std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace zorvek::base

// Paths to and from UTF-8 text.
//
// Pier paths arrive from the page as UTF-8. On Windows a path built from a narrow string would be
// read in the ANSI code page and lose what it cannot spell, so every conversion goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvek::state {

[[nodiscard]] inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

[[nodiscard]] inline std::string path_utf8(const std::filesystem::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zorvek::state

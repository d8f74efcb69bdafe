// Reading a whole file that the program keeps or that a runtime wrote, without trusting what
// sits at the path.
//
// Only a regular file is read, and only up to a size limit: a FIFO, a device such as /dev/zero,
// a folder or a file over the limit is refused at once, so a start-up never waits on a pipe or
// fills memory. The kind is checked on the opened file itself, and the opening never waits, so a
// pipe swapped in after a first look is refused as well. A link at the path is read through for
// the program's own files and refused for the files inside a pier. The bytes come back whole,
// NUL bytes included.
//
//   auto text = platform::read_regular_file(dir / "zorvek_ships.json", kMaxDataFileBytes);
//   auto lock = platform::read_regular_file(pier / ".urb" / "lock", 4096, LinkAtPath::kRefused);
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// The most a data file of the program (the ships or schedules file) may hold.
inline constexpr std::size_t kMaxDataFileBytes = 64u << 20;

// Whether a link at the path itself leads to the file read, or is refused as not a regular file.
enum class LinkAtPath { kFollowed, kRefused };

// The file's bytes, or the reason it was not read: the system's text, "not a regular file", or
// "file is larger than {} bytes".
[[nodiscard]] std::expected<std::string, std::string> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes,
    LinkAtPath link = LinkAtPath::kFollowed);

}  // namespace zorvek::platform

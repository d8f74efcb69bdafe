// Reading a whole file that the program keeps or that a runtime wrote, without trusting what
// sits at the path.
//
// Only a regular file is read (a link to one counts), and only up to a size limit: a FIFO, a
// device such as /dev/zero, a folder or a file over the limit is refused at once, so a start-up
// never waits on a pipe or fills memory. The bytes come back whole, NUL bytes included.
//
//   auto text = platform::read_regular_file(dir / "zorvek_ships.json", kMaxDataFileBytes);
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// The most a data file of the program (the ships or schedules file) may hold.
inline constexpr std::size_t kMaxDataFileBytes = 64u << 20;

// The file's bytes, or the reason it was not read: the system's text, "not a regular file", or
// "file is larger than {} bytes".
[[nodiscard]] std::expected<std::string, std::string> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace zorvek::platform

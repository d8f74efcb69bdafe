// The number of bytes a folder's files hold: the length the file system reports for each file
// below it, folders adding nothing of their own, the sum saturating at 2^64 - 1.
//
// Links below the folder (symbolic links, and on Windows junctions and every other
// name-surrogate reparse point) are neither counted nor followed, so a link to a large folder,
// or to the folder itself, adds nothing. The path given may itself be a link: it is measured
// through it. A path that is a file gives its own length; one that is neither gives nothing.
//
//   std::uint64_t total = 0;
//   if (auto ok = platform::measure_directory_size(pier, total); !ok) report(ok.error());
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// Adds the sizes below `path` to `total`. The first entry that cannot be listed or read ends the
// walk with the system's text; what was added until then stays in `total`.
[[nodiscard]] std::expected<void, std::string> measure_directory_size(
    const std::filesystem::path& path, std::uint64_t& total);

}  // namespace zorvek::platform

// Whether something is at a path, asked one way everywhere.
//
//   if (!platform::metadata_readable(pier)) return std::unexpected("Pier not found at ...");
#pragma once

#include <filesystem>

namespace zorvek::platform {

// Whether the path's metadata can be read (a link is followed): how the program tells that a
// pier, a key file, a runtime copy, a data file or a folder is there. A path whose metadata the
// system refuses to give counts as absent.
[[nodiscard]] bool metadata_readable(const std::filesystem::path& path);

}  // namespace zorvek::platform

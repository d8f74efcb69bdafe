// Taking the runtime executable out of a downloaded release archive.
//
// The archive is a gzip-compressed tar held in memory. The first regular file whose name (the
// last component of its path) is "urbit.exe" or "urbit", or begins with "urbit-" or "vere-", is
// written into the destination folder as `platform::runtime_executable_name()`, whatever folder it
// sat in inside the archive. The new file is written beside the old one under a temporary name and
// renamed over it, so a failed unpack leaves the old runtime in place and never a partial one.
//
//   auto path = runtime::unpack_runtime_executable(body, folder);   // ".../urbit" or an error
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::runtime {

// Whether an archive entry's file name names the runtime (byte for byte, case-sensitive).
[[nodiscard]] bool is_runtime_file_name(std::string_view name);

// The last component of an archive path ('/' or '\' separated; "." parts ignored), or nothing
// for a path without one ("..", "/", "").
[[nodiscard]] std::optional<std::string_view> archive_file_name(std::string_view path);

// Returns the written file's full path as UTF-8 text. Errors: "urbit binary not found in
// archive"; "failed to unpack `{entry}` into `{target}`"; "failed to read archive: {why}" for
// bytes that are not gzip or gzip/tar data that is damaged or cut short.
[[nodiscard]] std::expected<std::string, std::string> unpack_runtime_executable(
    std::string_view archive, const std::filesystem::path& dest_dir);

}  // namespace zorvek::runtime

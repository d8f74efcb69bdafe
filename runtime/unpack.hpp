// Taking the runtime executable out of a release archive, a gzip-compressed tar.
//
// The archive is fed in as it arrives. The first regular file whose name (the last component of
// its path) is "urbit.exe" or "urbit", or begins with "urbit-" or "vere-", is written into the
// destination folder as `platform::runtime_executable_name()`, whatever folder it sat in inside the
// archive. It is written beside the old runtime under a temporary name and renamed over it only
// once the whole gzip stream has been read and its CRC and length checked; any failure, or an
// unpacker dropped before `finish`, removes the temporary file, so the old runtime stays and a
// partial one never appears.
//
//   runtime::RuntimeUnpacker unpacker(folder);
//   unpacker.feed(piece); ...
//   auto path = unpacker.finish();   // ".../urbit" or an error
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorvek::runtime {

// The largest runtime file taken from an archive, as large as the largest archive downloaded.
inline constexpr std::uint64_t kMaxRuntimeBytes = 512ull * 1024 * 1024;

// Whether an archive entry's file name names the runtime (byte for byte, case-sensitive).
[[nodiscard]] bool is_runtime_file_name(std::string_view name);

// The last component of an archive path ('/' or '\' separated; "." parts ignored), or nothing
// for a path without one ("..", "/", "").
[[nodiscard]] std::optional<std::string_view> archive_file_name(std::string_view path);

class RuntimeUnpacker {
 public:
  explicit RuntimeUnpacker(const std::filesystem::path& dest_dir);
  ~RuntimeUnpacker();  // removes the temporary file unless `finish` moved it into place
  RuntimeUnpacker(const RuntimeUnpacker&) = delete;
  RuntimeUnpacker& operator=(const RuntimeUnpacker&) = delete;

  // The next bytes of the archive. A failure is kept for `finish`; later bytes are then ignored.
  void feed(std::string_view compressed);

  // The archive is complete: returns the written file's full path as UTF-8 text. Errors:
  // "urbit binary not found in archive"; "failed to unpack `{entry}` into `{target}`" when the
  // runtime cannot be written or its data stops early; "failed to read archive: {why}" for bytes
  // that are not gzip, gzip or tar data that is damaged or cut short, or a runtime over
  // `kMaxRuntimeBytes`.
  [[nodiscard]] std::expected<std::string, std::string> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole archive at once, held in memory.
[[nodiscard]] std::expected<std::string, std::string> unpack_runtime_executable(
    std::string_view archive, const std::filesystem::path& dest_dir);

}  // namespace zorvek::runtime

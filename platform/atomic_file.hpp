// Replacing a file's whole content so that a crash or a kill never leaves half a file.
//
// The text goes to a fresh temporary file in the same folder, is flushed to the disk, and is then
// renamed over the old file: a reader sees the old content or the new, never a mix. A failed
// write leaves the old file as it was and removes the temporary file. The file is private to the
// user (mode 0600 on Linux): it holds the user's ships and schedules.
//
// A temporary file is named `.<file>.<pid>.<tag>.tmp` and made with an exclusive create, a new
// random tag on every try, so a name left by an earlier process with a reused id is never
// taken over. A process killed mid-write leaves its temporary behind; at start-up
// `remove_stale_temporaries` clears those of processes that no longer run.
//
// `FileReplacement` is the same write in pieces, for a file that arrives as a stream or is
// written by a callback: the runtime taken from an archive, the program file of a self-update.
//
//   if (auto ok = platform::write_file_atomic(dir / "zorvek_ships.json", text); !ok) ...
//
//   auto file = platform::FileReplacement::begin(folder / "urbit");
//   file->out().write(block.data(), block.size()); ...
//   auto placed = file->commit(platform::FileReplacement::kExecutable);
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zorvek::platform {

// Writes `contents` to `path`, creating or replacing it. The folder must exist. The error is the
// system's text ("{message} (os error {n})").
[[nodiscard]] std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                                 std::string_view contents);

// A new empty file beside `target` under a temporary name of its own (above), made with an
// exclusive create and private to the user. The error is the system's text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> create_temporary_beside(
    const std::filesystem::path& target);

// A file written beside its target and renamed over it only once it is whole. Dropped before
// `commit`, or when `commit` fails, it removes its temporary file and the target stays as it was.
class FileReplacement {
 public:
  // The mode `commit` gives the file: private to the user, or a program anyone may run
  // (rwxr-xr-x).
  enum Mode { kPrivate, kExecutable };

  [[nodiscard]] static std::expected<FileReplacement, std::string> begin(
      const std::filesystem::path& target);
  FileReplacement(FileReplacement&&) noexcept;
  FileReplacement& operator=(FileReplacement&&) noexcept;
  ~FileReplacement();

  // Where the bytes go; its state tells whether they all went.
  [[nodiscard]] std::ostream& out();
  // The temporary file itself, for reading back what was written (after a flush of `out`).
  [[nodiscard]] const std::filesystem::path& temporary() const;
  // Called now and then while a large file is written. A file that replaces another has what
  // was written so far sent on toward the disk, beside the writing: the rename over the old file
  // would otherwise send all of it at once (ext4 does so before the rename returns).
  void start_writeback();
  // Closes the file, gives it `mode` and renames it over the target. The error is the system's
  // text, or "the file could not be written" when a write into `out` failed.
  [[nodiscard]] std::expected<void, std::string> commit(Mode mode);

 private:
  struct State;
  explicit FileReplacement(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Removes from `folder` the temporary files of `write_file_atomic` and `FileReplacement` whose
// process no longer runs; the temporaries of this process and of live ones stay. With
// `file_name` only the temporaries made for that file go (a folder of piers holds the user's
// own files too). Failures are passed over.
void remove_stale_temporaries(const std::filesystem::path& folder, std::string_view file_name = {});

namespace internal {
// The temporary name for `file_name` by this process, with `tag` as its unique part.
[[nodiscard]] std::string temporary_name(std::string_view file_name, std::uint32_t pid,
                                         std::uint64_t tag);
// The process id in a temporary's name, or nothing for any other name.
[[nodiscard]] std::optional<std::uint32_t> temporary_owner(std::string_view name);
// A fresh random tag.
[[nodiscard]] std::uint64_t random_tag();
// Starts the writing out of the file's changed pages without waiting for it; where the system
// has no such call, nothing.
void start_writeback(const std::filesystem::path& file);
// How often a name that exists already is tried again with a new tag.
inline constexpr int kTemporaryAttempts = 64;
}  // namespace internal

}  // namespace zorvek::platform

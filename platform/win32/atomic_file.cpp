/*
 * Replaces a file's contents by way of a temporary file in the same folder: write, flush, close,
 * then rename over the target. Until the rename the target keeps its old contents, and a failed
 * write removes the temporary. create_temporary_beside uses the same opening step but hands the
 * closed, empty file to its caller.
 */
#include "platform/atomic_file.hpp"

#include <windows.h>

#include <algorithm>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

// Whoever receives this must close the handle; nothing here does so on destruction.
struct OpenTemporary {
  std::filesystem::path path;
  HANDLE file = INVALID_HANDLE_VALUE;
};

// A name that exists already (left by an earlier process with this id, say) is passed over for
// a new one; any other failure is the answer.
std::expected<OpenTemporary, std::string> open_temporary_beside(
    const std::filesystem::path& target) {
  const auto folder =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  for (int attempt = 0;; ++attempt) {
    OpenTemporary temp;
    temp.path =
        folder / base::path_from_utf8(internal::temporary_name(
                     base::path_to_utf8(target.filename()),
                     static_cast<std::uint32_t>(GetCurrentProcessId()), internal::random_tag()));
    // CREATE_NEW refuses an existing file instead of opening it, so two writers cannot end up with
    // the same temporary. The zero share mode keeps others from opening it meanwhile.
    temp.file = CreateFileW(temp.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp.file != INVALID_HANDLE_VALUE) return temp;
    // Only a name clash leads to another try, and the last allowed attempt returns the clash
    // itself as the error.
    if (GetLastError() != ERROR_FILE_EXISTS || attempt + 1 == internal::kTemporaryAttempts) {
      return std::unexpected(last_os_error_text());
    }
  }
}

}  // namespace

namespace internal {

// Windows writes a file out on its own schedule; nothing here starts it sooner.
void start_writeback(const std::filesystem::path&) {}

}  // namespace internal

std::expected<std::filesystem::path, std::string> create_temporary_beside(
    const std::filesystem::path& target) {
  auto temp = open_temporary_beside(target);
  if (!temp) return std::unexpected(temp.error());
  CloseHandle(temp->file);
  return std::move(temp->path);
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path,
                                                   std::string_view contents) {
  auto opened = open_temporary_beside(path);
  if (!opened) return std::unexpected(opened.error());
  const std::filesystem::path& temp = opened->path;
  HANDLE file = opened->file;
  std::expected<void, std::string> result;
  while (result && !contents.empty()) {
    // The count is 32 bits wide, hence the 1 GiB cap; the loop carries on from whatever was
    // written.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, contents.data(), chunk, &written, nullptr)) {
      result = std::unexpected(last_os_error_text());
    } else {
      contents.remove_prefix(written);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (result && !FlushFileBuffers(file)) result = std::unexpected(last_os_error_text());
  // Closed before the move, since a handle opened without sharing would make the rename fail.
  CloseHandle(file);
  if (result && !MoveFileExW(temp.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = std::unexpected(last_os_error_text());
  }
  if (!result) DeleteFileW(temp.c_str());
  return result;
}

}  // namespace zorvek::platform

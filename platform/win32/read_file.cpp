#include "platform/read_file.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <system_error>

#include "platform/os_error.hpp"
#include "platform/win32/handle.hpp"

namespace zorvek::platform {

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes, LinkAtPath link) {
  const bool refuse_link = link == LinkAtPath::kRefused;
  const std::string not_regular = "not a regular file";
  std::error_code ec;
  const auto status =
      refuse_link ? std::filesystem::symlink_status(path, ec) : std::filesystem::status(path, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  // A device may never end: look first.
  if (!std::filesystem::is_regular_file(status)) return std::unexpected(not_regular);
  // What is at the path may change after the look: the kind is checked again on what was opened,
  // and a reparse point (a link or junction) is opened as itself when it must not be followed.
  win32::UniqueHandle file(CreateFileW(
      path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL | (refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
  if (!file) return std::unexpected(last_os_error_text());
  BY_HANDLE_FILE_INFORMATION opened{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &opened) ||
      (opened.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return std::unexpected(not_regular);
  }
  const auto too_large = fmt::format("file is larger than {} bytes", max_bytes);
  const std::uint64_t size =
      (static_cast<std::uint64_t>(opened.nFileSizeHigh) << 32) | opened.nFileSizeLow;
  if (size > max_bytes) return std::unexpected(too_large);
  // The file may grow after the look: the limit holds for what is read.
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      return std::unexpected(last_os_error_text());
    }
    if (got == 0) return bytes;
    bytes.append(chunk, got);
    if (bytes.size() > max_bytes) return std::unexpected(too_large);
  }
}

}  // namespace zorvek::platform

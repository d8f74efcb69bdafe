#include "platform/read_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  // Opening a FIFO blocks until a writer comes, and a device may never end: look first.
  if (!std::filesystem::is_regular_file(status)) return std::unexpected("not a regular file");
  const auto too_large = fmt::format("file is larger than {} bytes", max_bytes);
  if (std::filesystem::file_size(path, ec) > max_bytes && !ec) return std::unexpected(too_large);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno != 0 ? errno : EACCES;
    return std::unexpected(os_error_text(std::error_code(error, std::generic_category())));
  }
  // The file may grow after the look: the limit holds for what is read.
  std::string bytes;
  char chunk[1 << 16];
  while (in) {
    in.read(chunk, sizeof chunk);
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > max_bytes) return std::unexpected(too_large);
  }
  if (in.bad()) return std::unexpected(os_error_text(std::make_error_code(std::errc::io_error)));
  return bytes;
}

}  // namespace zorvek::platform

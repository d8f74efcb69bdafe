#include "platform/read_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"

namespace zorvek::platform {

std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::size_t max_bytes, LinkAtPath link) {
  const bool refuse_link = link == LinkAtPath::kRefused;
  const std::string not_regular = "not a regular file";
  // A look first: opening a device may do something of its own (a tape rewinds).
  struct stat seen {};
  if ((refuse_link ? ::lstat(path.c_str(), &seen) : ::stat(path.c_str(), &seen)) != 0) {
    return std::unexpected(last_os_error_text());
  }
  if (!S_ISREG(seen.st_mode)) return std::unexpected(not_regular);
  // What is at the path may change after the look. Opening without waiting means a FIFO put
  // there since opens at once, and the kind is checked again on what was opened.
  posix::UniqueFd file(::open(
      path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (refuse_link ? O_NOFOLLOW : 0)));
  if (!file) {
    if (refuse_link && errno == ELOOP) return std::unexpected(not_regular);
    return std::unexpected(last_os_error_text());
  }
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return std::unexpected(last_os_error_text());
  if (!S_ISREG(opened.st_mode)) return std::unexpected(not_regular);
  const auto too_large = fmt::format("file is larger than {} bytes", max_bytes);
  if (static_cast<std::uintmax_t>(opened.st_size) > max_bytes) return std::unexpected(too_large);
  // The file may grow after the look: the limit holds for what is read.
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    auto got = posix::read_some(file.get(), chunk);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return bytes;
    bytes.append(chunk, *got);
    if (bytes.size() > max_bytes) return std::unexpected(too_large);
  }
}

}  // namespace zorvek::platform

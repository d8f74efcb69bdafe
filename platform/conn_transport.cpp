/*
 * Fills a buffer of fixed length from a stream whose single reads may give fewer bytes than asked.
 */
#include "platform/conn_transport.hpp"

#include <fmt/format.h>

namespace zorvek::platform {

std::expected<std::string, std::string> read_exact(ConnStream& stream, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    // Asks only for what is missing, so nothing past `count` is consumed.
    auto n = stream.read(std::span<char>(bytes.data() + have, count - have));
    if (!n) return std::unexpected(n.error());
    if (*n == 0)
      return std::unexpected(fmt::format("end of data after {} of {} bytes", have, count));
    have += *n;
  }
  return bytes;
}

}  // namespace zorvek::platform

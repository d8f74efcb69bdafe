/*
 * Carries a connection over a socket: accept_stream gives each accepted descriptor to a
 * SocketStream, whose reads and writes fail with EBADF when it holds none.
 */
#include "platform/posix/socket_stream.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace zorvek::platform::posix {

std::expected<std::size_t, std::string> SocketStream::read(std::span<char> buffer) {
  if (!fd_) return std::unexpected(os_error_text(EBADF));
  return read_some(fd_.get(), buffer);
}

std::expected<void, std::string> SocketStream::write_all(std::string_view bytes) {
  if (!fd_) return std::unexpected(os_error_text(EBADF));
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away must give EPIPE here, not end the program.
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_os_error_text());
    }
    // The kernel may take only part: if 4 of 10 bytes went, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::unique_ptr<ConnStream>, std::string> accept_stream(int listener) {
  for (;;) {
    // Close-on-exec is set by the accept itself, so a program started meanwhile by another thread
    // cannot inherit the socket.
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::make_unique<SocketStream>(UniqueFd(fd));
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
}

}  // namespace zorvek::platform::posix

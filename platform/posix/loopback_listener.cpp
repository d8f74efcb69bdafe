#include "platform/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"

namespace zorvek::platform {

namespace {

class TcpStream : public ConnStream {
 public:
  explicit TcpStream(posix::UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    return posix::read_some(fd_.get(), buffer);
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_os_error_text());
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  void close() override { fd_.reset(); }

 private:
  posix::UniqueFd fd_;
};

class TcpListener : public LoopbackListener {
 public:
  TcpListener(posix::UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  std::uint16_t port() const override { return port_; }
  std::expected<std::unique_ptr<ConnStream>, std::string> accept() override {
    for (;;) {
      const int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) return std::make_unique<TcpStream>(posix::UniqueFd(fd));
      if (errno != EINTR) return std::unexpected(last_os_error_text());
    }
  }

 private:
  posix::UniqueFd fd_;
  std::uint16_t port_;
};

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, std::string> listen_loopback(std::uint16_t port) {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_os_error_text());
  const int yes = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), 16) != 0) {
    return std::unexpected(last_os_error_text());
  }
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return std::make_unique<TcpListener>(std::move(fd), ntohs(address.sin_port));
}

}  // namespace zorvek::platform

#include "platform/loopback_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"
#include "platform/posix/socket_stream.hpp"

namespace zorvek::platform {

namespace {

class TcpListener : public LoopbackListener {
 public:
  TcpListener(posix::UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  std::uint16_t port() const override { return port_; }
  std::expected<std::unique_ptr<ConnStream>, std::string> accept() override {
    return posix::accept_stream(fd_.get());
  }

 private:
  posix::UniqueFd fd_;
  std::uint16_t port_;
};

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, std::string> listen_loopback(std::uint16_t port) {
  posix::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_os_error_text());
  // Must be set before bind: it lets a restarted program take the same port while old connections
  // still linger in TIME_WAIT.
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
  // For port 0 the system picks a free port in bind, so the real number is read back here.
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_os_error_text());
  }
  return std::make_unique<TcpListener>(std::move(fd), ntohs(address.sin_port));
}

}  // namespace zorvek::platform

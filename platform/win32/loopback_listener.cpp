/*
 * Accepts TCP connections on the IPv4 loopback address and wraps each accepted socket as a byte
 * stream. listen_loopback starts Winsock, sets up the listening socket and passes it to a
 * TcpListener, whose accept waits for a client and returns a TcpStream. Listener and stream each
 * own their socket and close it on destruction, and failures come back as the system's error text.
 */
#include "platform/loopback_listener.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

// WSAStartup runs once, on the first call, even if threads race here; a failure is remembered as
// well and not tried again.
bool winsock_ready() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

std::string last_socket_error() {
  return os_error_text(WSAGetLastError());
}

class TcpStream : public ConnStream {
 public:
  explicit TcpStream(SOCKET socket) : socket_(socket) {}
  ~TcpStream() override { close(); }
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override {
    // recv takes an int length, so one read asks for at most 1 << 20 = 1048576 bytes; a larger
    // buffer is only partly filled.
    const int want = static_cast<int>(std::min<std::size_t>(buffer.size(), 1 << 20));
    const int n = ::recv(socket_, buffer.data(), want, 0);
    if (n < 0) return std::unexpected(last_socket_error());
    // For a non-empty buffer, 0 means the peer has ended its sending side.
    return static_cast<std::size_t>(n);
  }
  std::expected<void, std::string> write_all(std::string_view bytes) override {
    // send may take fewer bytes than offered, so the rest goes round again until nothing is left.
    while (!bytes.empty()) {
      const int want = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
      const int n = ::send(socket_, bytes.data(), want, 0);
      if (n < 0) return std::unexpected(last_socket_error());
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  void close() override {
    // The destructor calls this again after an explicit close; the INVALID_SOCKET mark makes that
    // second call do nothing.
    if (socket_ != INVALID_SOCKET) {
      ::shutdown(socket_, SD_SEND);
      ::closesocket(socket_);
      socket_ = INVALID_SOCKET;
    }
  }

 private:
  SOCKET socket_;
};

class TcpListener : public LoopbackListener {
 public:
  TcpListener(SOCKET socket, std::uint16_t port) : socket_(socket), port_(port) {}
  ~TcpListener() override { ::closesocket(socket_); }
  std::uint16_t port() const override { return port_; }
  std::expected<std::unique_ptr<ConnStream>, std::string> accept() override {
    SOCKET client = ::accept(socket_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return std::unexpected(last_socket_error());
    // Accepted sockets take the listener's no-inherit flag.
    return std::make_unique<TcpStream>(client);
  }

 private:
  SOCKET socket_;
  std::uint16_t port_;
};

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, std::string> listen_loopback(std::uint16_t port) {
  if (!winsock_ready()) return std::unexpected(last_socket_error());
  SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return std::unexpected(last_socket_error());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, 16) != 0) {
    // Taken before closesocket, which may overwrite the last error.
    auto error = last_socket_error();
    ::closesocket(socket);
    return std::unexpected(error);
  }
  int length = sizeof address;
  // With port 0 the system picks a free port at bind; this reads back the real one for port() to
  // report.
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    auto error = last_socket_error();
    ::closesocket(socket);
    return std::unexpected(error);
  }
  return std::make_unique<TcpListener>(socket, ntohs(address.sin_port));
}

}  // namespace zorvek::platform

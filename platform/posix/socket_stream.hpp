// The connected stream socket that the POSIX conn transport and the loopback listener both hand
// out: whole writes that never raise SIGPIPE, and reads that end at the peer's close.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/conn_transport.hpp"
#include "platform/posix/fd.hpp"

namespace zorvek::platform::posix {

class SocketStream : public ConnStream {
 public:
  explicit SocketStream(UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<std::size_t, std::string> read(std::span<char> buffer) override;
  std::expected<void, std::string> write_all(std::string_view bytes) override;
  void close() override { fd_.reset(); }

 private:
  UniqueFd fd_;
};

// Waits for the next connection on a listening socket, retried on EINTR. The accepted socket is
// not inherited by programs started later.
[[nodiscard]] std::expected<std::unique_ptr<ConnStream>, std::string> accept_stream(int listener);

}  // namespace zorvek::platform::posix

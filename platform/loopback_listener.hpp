// A TCP listener on 127.0.0.1, for the stand-in servers of the tests (the runtime's lens
// endpoint): byte streams on a port of the loopback interface, never reachable from outside.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "platform/conn_transport.hpp"

namespace zorvek::platform {

class LoopbackListener : public ConnListener {
 public:
  [[nodiscard]] virtual std::uint16_t port() const = 0;
};

// Listens on 127.0.0.1:`port`, or on a free port when `port` is 0.
[[nodiscard]] std::expected<std::unique_ptr<LoopbackListener>, std::string> listen_loopback(
    std::uint16_t port);

}  // namespace zorvek::platform

// The byte stream to a running ship's conn endpoint, whose path the runtime announces in its
// output ("conn: listening on <path>"): a Unix stream socket on Linux, a named pipe on Windows.
//
// The path comes from a runtime's output, so it is only ever connected to, never opened as a
// file: on Linux a path that is not a socket is refused, on Windows one outside `\\.\pipe\`.
// Frames and nouns are the caller's; this is bytes in, bytes out, one exchange per connection.
//
//   auto stream = platform::connect_conn(record.conn_port);
//   if (!stream) return fail(stream.error());
//   (*stream)->write_all(frame);
//   auto header = platform::read_exact(**stream, 5);
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zorvek::platform {

class ConnStream {
 public:
  virtual ~ConnStream() = default;
  // Blocks until bytes arrive; 0 means the other side closed.
  [[nodiscard]] virtual std::expected<std::size_t, std::string> read(std::span<char> buffer) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> write_all(std::string_view bytes) = 0;
  // Ends the connection (also done by the destructor).
  virtual void close() = 0;
};

// Connects to the endpoint at `path`, used exactly as given. The error is the system's text.
[[nodiscard]] std::expected<std::unique_ptr<ConnStream>, std::string> connect_conn(
    const std::string& path);

// Reads exactly `count` bytes. An end of data before that is an error: "end of data after {n}
// of {count} bytes".
[[nodiscard]] std::expected<std::string, std::string> read_exact(ConnStream& stream,
                                                                 std::size_t count);

// The serving side, for the stand-in runtime of the tests: accepts one connection at a time.
class ConnListener {
 public:
  virtual ~ConnListener() = default;
  // Blocks until a client connects.
  [[nodiscard]] virtual std::expected<std::unique_ptr<ConnStream>, std::string> accept() = 0;
};

// Serves at `path` (Linux: a socket file, replacing a stale socket but never another kind of
// file; Windows: a name under `\\.\pipe\`).
[[nodiscard]] std::expected<std::unique_ptr<ConnListener>, std::string> listen_conn(
    const std::string& path);

}  // namespace zorvek::platform

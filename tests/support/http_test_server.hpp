// A scripted HTTP/1.1 server on 127.0.0.1 for tests, on both systems.
//
// Each connection carries one request; the handler's `Reply` is written as given: its status
// line and headers byte for byte (so a test can send an odd reason phrase or an unknown code),
// then its body pieces with an optional pause between them, plainly or chunked.
//
//   platform::testing::LoopbackHttpServer server([](const platform::testing::Request& r) {
//     return platform::testing::Reply::ok("hello");
//   });
//   platform::http_get(server.url("/x"));
#pragma once

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.hpp"
#include "platform/loopback_listener.hpp"

namespace zorvek::platform::testing {

struct Request {
  std::string method;
  std::string path;     // with its query, as sent
  std::string headers;  // the header lines, lower-cased
  std::string body;
};

struct Reply {
  std::string status_line = "HTTP/1.1 200 OK";
  std::vector<std::string> headers;  // "Name: value"
  std::vector<std::string> pieces;   // the body, written piece by piece
  // A large body shared between requests instead of copied into each reply; sent after `pieces`.
  std::shared_ptr<const std::string> shared_body;
  std::chrono::milliseconds gap{0};  // pause before every piece after the first
  // Runs before every piece after the first: a test holds the rest of the body there until it
  // has seen what a half-sent body leaves behind.
  std::function<void()> between;
  bool chunked = false;         // Transfer-Encoding: chunked, one chunk per piece
  std::string trailer;          // a trailer field line after a chunked body
  bool announce_length = true;  // Content-Length of the pieces' sum (when not chunked)
  std::optional<std::uint64_t> claimed_length;  // a Content-Length that differs from the body

  static Reply ok(std::string body) {
    Reply reply;
    reply.pieces.push_back(std::move(body));
    return reply;
  }
  static Reply status(std::string status_line, std::string body = {}) {
    Reply reply;
    reply.status_line = std::move(status_line);
    reply.pieces.push_back(std::move(body));
    return reply;
  }
  static Reply redirect(int code, std::string location) {
    Reply reply = status("HTTP/1.1 " + std::to_string(code) + " Redirect", "moved");
    reply.headers.push_back("Location: " + std::move(location));
    return reply;
  }
};

// Holds a host's answer (in a handler, or as a reply's `between`) until the test opens it, so a
// test sees what a client does with a host that stopped sending. Open it before the server goes:
// the server waits for every connection to end.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

  // Opens the gate when it goes: declared after the server, it lets the server end even when a
  // test stops at a failed assertion.
  struct OpenAtExit {
    Gate& gate;
    ~OpenAtExit() { gate.open(); }
  };

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The HTTP client's stall window set to `window` while it lives, the real one afterwards.
class ScopedStallWindow {
 public:
  explicit ScopedStallWindow(std::chrono::milliseconds window) { set_stall_window(window); }
  ~ScopedStallWindow() { set_stall_window(std::nullopt); }
  ScopedStallWindow(const ScopedStallWindow&) = delete;
  ScopedStallWindow& operator=(const ScopedStallWindow&) = delete;
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<Reply(const Request&)>;

  explicit LoopbackHttpServer(Handler handler) : state_(std::make_shared<State>()) {
    state_->handler = std::move(handler);
    auto listener = listen_loopback(0);
    if (!listener) throw std::runtime_error(listener.error());
    port_ = (*listener)->port();
    thread_ = std::thread([state = state_, server = std::move(*listener)] {
      std::vector<std::thread> connections;
      for (;;) {
        auto stream = server->accept();
        if (!stream || state->stopping) break;
        connections.emplace_back(
            [state, s = std::shared_ptr<ConnStream>(std::move(*stream))] { serve(*state, *s); });
      }
      for (auto& connection : connections) connection.join();
    });
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  ~LoopbackHttpServer() {
    state_->stopping = true;
    // accept() has no timeout: one last connection wakes it to see the flag.
    HttpGetOptions options;
    options.timeout = std::chrono::milliseconds(2000);
    (void)http_get(url("/"), options);
    thread_.join();
  }

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] std::string url(const std::string& path) const { return base_url() + path; }
  // Requests served so far (the wake-up at the end not counted).
  [[nodiscard]] int requests() const { return state_->requests; }

 private:
  struct State {
    Handler handler;
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
  };

  static void serve(State& state, ConnStream& stream) {
    std::string data;
    std::array<char, 16384> buffer;
    std::size_t header_end = std::string::npos;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      auto n = stream.read(buffer);
      if (!n || *n == 0) return;
      data.append(buffer.data(), *n);
    }
    if (state.stopping) {
      stream.close();
      return;
    }
    Request request;
    const std::string request_line = data.substr(0, data.find("\r\n"));
    request.method = request_line.substr(0, request_line.find(' '));
    const auto path_start = request_line.find(' ') + 1;
    request.path = request_line.substr(path_start, request_line.rfind(' ') - path_start);
    request.headers = data.substr(request_line.size() + 2, header_end - request_line.size() - 2);
    for (auto& c : request.headers)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t length = 0;
    if (auto at = request.headers.find("content-length:"); at != std::string::npos) {
      length =
          static_cast<std::size_t>(std::strtoull(request.headers.c_str() + at + 15, nullptr, 10));
    }
    request.body = data.substr(header_end + 4);
    while (request.body.size() < length) {
      auto n = stream.read(buffer);
      if (!n || *n == 0) return;
      request.body.append(buffer.data(), *n);
    }
    ++state.requests;
    const Reply reply = state.handler(request);

    std::string head = reply.status_line + "\r\n";
    for (const auto& header : reply.headers) head += header + "\r\n";
    if (reply.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (reply.claimed_length) {
      head += "Content-Length: " + std::to_string(*reply.claimed_length) + "\r\n";
    } else if (reply.announce_length) {
      std::size_t total = reply.shared_body ? reply.shared_body->size() : 0;
      for (const auto& piece : reply.pieces) total += piece.size();
      head += "Content-Length: " + std::to_string(total) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!stream.write_all(head)) return;
    bool first = true;
    for (const auto& piece : reply.pieces) {
      if (!first && reply.gap.count() > 0) std::this_thread::sleep_for(reply.gap);
      if (!first && reply.between) reply.between();
      first = false;
      if (reply.chunked) {
        if (piece.empty()) continue;
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!stream.write_all(std::string(size) + piece + "\r\n")) return;
      } else if (!stream.write_all(piece)) {
        return;
      }
    }
    if (reply.shared_body && !reply.chunked && !stream.write_all(*reply.shared_body)) return;
    if (reply.chunked) {
      (void)stream.write_all(reply.trailer.empty() ? "0\r\n\r\n"
                                                   : "0\r\n" + reply.trailer + "\r\n\r\n");
    }
    stream.close();
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// A loopback port on which nothing listens.
[[nodiscard]] inline std::uint16_t closed_loopback_port() {
  std::uint16_t port = 0;
  {
    auto listener = listen_loopback(0);
    if (!listener) throw std::runtime_error(listener.error());
    port = (*listener)->port();
  }
  return port;
}

}  // namespace zorvek::platform::testing

// The HTTP client: libcurl on Linux, WinHTTP on Windows.
//
// Platform TLS with certificate checks always on, the system's proxy settings, at most 10
// redirects, and a redirect from HTTPS never continues over plain HTTP. There is no time limit
// unless the caller gives one; a caller that waits on a host it does not control asks for
// `end_when_stalled` instead, so a transfer that keeps moving may take as long as it needs while
// one that stops ends. `status` is the final response's; a non-2xx status is not an
// error here, the caller judges it.
//
//   platform::HttpGetOptions options;
//   options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t> length) {
//     ...; return true;  // false stops the transfer
//   };
//   auto response = platform::http_get(url, options);
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::platform {

struct HttpResponse {
  int status = 0;
  std::string reason;  // the final response's reason phrase as the server sent it (may be empty)
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::uint64_t> content_length;
  std::string body;  // empty when the body went to `on_chunk`
};

struct HttpGetOptions {
  // When set, the body is handed over chunk by chunk (with the content length when the server
  // sent one) instead of being collected; returning false aborts the transfer.
  std::function<bool(std::string_view chunk, std::optional<std::uint64_t> content_length)> on_chunk;
  // Called once the final response's status line and headers are in, before any body chunk.
  std::function<void(const HttpResponse& head)> on_head;
  std::optional<std::chrono::milliseconds> timeout;
  // Fails the request, with `stalled_text()`, once fewer than `kStallBytesPerSecond` bytes a
  // second have arrived over a whole `stall_window()`: connecting, the wait for the head and the
  // body alike.
  bool end_when_stalled = false;
  // A collected body larger than this fails the request.
  std::uint64_t max_body_bytes = 512ull * 1024 * 1024;
};

// The slowest a transfer may go without counting as stalled: 1 KiB a second over 60 s.
inline constexpr std::uint64_t kStallBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kStallWindow{60};

// The window in use: `kStallWindow` unless a test replaced it.
[[nodiscard]] std::chrono::milliseconds stall_window();

// Replaces the window for the rest of the run (passing nothing restores it). Only tests call this,
// so a stalled host costs them a second or two. The Linux client counts in whole seconds.
void set_stall_window(std::optional<std::chrono::milliseconds> window);

// "the download stalled: less than 1 KiB a second arrived for 60 s"
[[nodiscard]] std::string stalled_text();

// Error texts describe the transport failure (connection refused, TLS, too many redirects, an
// HTTPS-to-HTTP redirect, an aborted transfer, a body over the cap).
[[nodiscard]] std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                                const HttpGetOptions& options = {});

// A blocking POST of a JSON body ("Content-Type: application/json") to a server on this machine:
// it never goes through a proxy. Redirects are not followed: the 3xx response itself is returned
// for the caller to judge. A body larger than `max_body_bytes` fails the request, as it does a
// GET's.
[[nodiscard]] std::expected<HttpResponse, std::string> http_post_json(
    const std::string& url, std::string_view json_body, std::chrono::milliseconds timeout,
    std::uint64_t max_body_bytes = HttpGetOptions{}.max_body_bytes);

// The most redirects one GET follows.
inline constexpr int kMaxRedirects = 10;

// Whether a redirect from `from_url` may be followed to `to_url`: never from HTTPS to anything
// but HTTPS, so a download that started over TLS cannot be handed to a plain-HTTP server.
// Only http and https are followed at all.
[[nodiscard]] bool redirect_allowed(std::string_view from_url, std::string_view to_url);

// The address a Location header leads to from `from_url`: absolute as given, otherwise taken
// relative to `from_url` ("//host/x", "/x", "x", "?q"). Dot segments are left to the server.
[[nodiscard]] std::string resolve_redirect(std::string_view from_url, std::string_view location);

// The standard reason phrase of a status code ("Not Found" for 404), or nothing for a code
// without one. Servers may send any phrase; texts shown to the user use this one.
[[nodiscard]] std::optional<std::string_view> canonical_reason_phrase(int status);

// The code, a blank and its standard reason phrase: "404 Not Found"; a code without a phrase
// shows "<unknown status code>" in its place.
[[nodiscard]] std::string status_text(int status);

}  // namespace zorvek::platform

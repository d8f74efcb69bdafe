// The HTTP client on libcurl.
//
// Redirects are followed here, hop by hop, rather than by libcurl: libcurl's own following can
// only restrict the protocols of the whole chain, while the rule is per hop (never from HTTPS to
// plain HTTP), and only the final response's head and body may reach the caller.
#include "platform/http.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>

namespace zorvek::platform {

namespace {

constexpr long kReceiveBufferBytes = 256L * 1024;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One request/response exchange; libcurl may hand over several heads (1xx, redirects) of which
// only the last, final one is the caller's.
struct Exchange {
  const HttpGetOptions* options = nullptr;
  bool follow_redirects = false;

  HttpResponse head;
  bool head_complete = false;
  bool redirect = false;  // the current head is a redirect hop: its body is thrown away
  bool final_head_seen = false;
  std::string body;
  std::optional<std::string> abort_reason;

  void start_head(std::string_view status_line) {
    head = {};
    head_complete = false;
    redirect = false;
    // "HTTP/1.1 404 Not Found" or "HTTP/2 200"
    const auto first_space = status_line.find(' ');
    if (first_space == std::string_view::npos) return;
    std::string_view rest = status_line.substr(first_space + 1);
    const auto code_end = rest.find(' ');
    const std::string_view code = rest.substr(0, code_end);
    std::from_chars(code.data(), code.data() + code.size(), head.status);
    if (code_end != std::string_view::npos)
      head.reason = std::string(trim_line(rest.substr(code_end + 1)));
  }

  void add_header(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = trim_line(line.substr(0, colon));
    std::string_view value = trim_line(line.substr(colon + 1));
    if (iequals(name, "content-length")) {
      std::uint64_t length = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      if (ec == std::errc() && end == value.data() + value.size()) head.content_length = length;
    }
    head.headers.emplace_back(std::string(name), std::string(value));
  }

  bool has_location() const {
    for (const auto& [name, value] : head.headers) {
      if (iequals(name, "location") && !value.empty()) return true;
    }
    return false;
  }

  void finish_head() {
    if (head.status >= 100 && head.status < 200) return;  // an interim head; the real one follows
    head_complete = true;
    redirect = follow_redirects && is_redirect_status(head.status) && has_location();
    if (redirect) return;
    final_head_seen = true;
    if (options->on_head) options->on_head(head);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    const std::string_view line(data, size * count);
    // Trailers of a chunked body come through here too, after the final head was handed over.
    if (self->final_head_seen) return size * count;
    try {
      if (line.starts_with("HTTP/")) {
        self->start_head(trim_line(line));
      } else if (trim_line(line).empty()) {
        self->finish_head();
      } else {
        self->add_header(line);
      }
    } catch (const std::exception& e) {
      self->abort_reason = e.what();
      return 0;
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto* self = static_cast<Exchange*>(self_ptr);
    const std::size_t n = size * count;
    if (self->redirect) return n;
    const std::string_view chunk(data, n);
    try {
      if (self->options->on_chunk) {
        if (!self->options->on_chunk(chunk, self->head.content_length)) {
          self->abort_reason = "transfer aborted";
          return 0;
        }
        return n;
      }
      if (self->body.size() + n > self->options->max_body_bytes) {
        self->abort_reason =
            fmt::format("response body larger than {} bytes", self->options->max_body_bytes);
        return 0;
      }
      self->body.append(chunk);
    } catch (const std::exception& e) {
      self->abort_reason = e.what();
      return 0;
    }
    return n;
  }
};

std::string curl_failure_text(CURLcode code, const char* errbuf) {
  if (errbuf[0] != '\0') {
    std::string_view detail(errbuf);
    return fmt::format("{}: {}", curl_easy_strerror(code), trim_line(detail));
  }
  return curl_easy_strerror(code);
}

// Runs one exchange on `easy` (already given its method and body) against `url`.
std::expected<void, std::string> perform(CURL* easy, const std::string& url, Exchange& exchange,
                                         std::optional<std::chrono::milliseconds> timeout,
                                         bool end_when_stalled = false) {
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout ? static_cast<long>(timeout->count()) : 0L);
  // libcurl's low-speed check runs from the sent request on, through the wait for the head and
  // the body; the connect time-out covers the connection and its TLS handshake before that.
  const auto window = stall_window();
  const long window_seconds = std::max(1L, static_cast<long>((window.count() + 999) / 1000));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                   end_when_stalled ? static_cast<long>(kStallBytesPerSecond) : 0L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, end_when_stalled ? window_seconds : 0L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   end_when_stalled ? static_cast<long>(window.count()) : 0L);

  const CURLcode code = curl_easy_perform(easy);
  if (code == CURLE_OK) return {};
  if (exchange.abort_reason) return std::unexpected(*exchange.abort_reason);
  if (code == CURLE_OPERATION_TIMEDOUT && end_when_stalled && !timeout) {
    return std::unexpected(stalled_text());
  }
  const std::string detail = curl_failure_text(code, errbuf);
  if (exchange.final_head_seen)
    return std::unexpected(fmt::format("error reading response body: {}", detail));
  return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
}

std::expected<std::unique_ptr<CURL, EasyDeleter>, std::string> new_easy() {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("could not start an HTTP client"));
  return easy;
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  const HttpGetOptions& options) {
  auto easy = new_easy();
  if (!easy) return std::unexpected(easy.error());
  curl_easy_setopt(easy->get(), CURLOPT_HTTPGET, 1L);
  // A GET may bring a whole runtime archive: bodies are read in large pieces, not libcurl's
  // default 16 KiB, so a fast transfer costs a tenth of the reads and callbacks.
  curl_easy_setopt(easy->get(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  std::string current = url;
  for (int hops = 0;; ++hops) {
    Exchange exchange;
    exchange.options = &options;
    exchange.follow_redirects = true;
    if (auto done =
            perform(easy->get(), current, exchange, options.timeout, options.end_when_stalled);
        !done) {
      return std::unexpected(done.error());
    }
    if (!exchange.redirect) {
      exchange.head.body = std::move(exchange.body);
      return std::move(exchange.head);
    }
    char* next = nullptr;
    curl_easy_getinfo(easy->get(), CURLINFO_REDIRECT_URL, &next);
    if (next == nullptr) {
      return std::unexpected(fmt::format(
          "error following redirect for url ({}): the location is not a valid address", current));
    }
    if (hops == kMaxRedirects) {
      return std::unexpected(
          fmt::format("error following redirect for url ({}): too many redirects (more than {})",
                      current, kMaxRedirects));
    }
    if (!redirect_allowed(current, next)) {
      return std::unexpected(fmt::format(
          "error following redirect for url ({}): refused redirect to {}", current, next));
    }
    current = next;
  }
}

std::expected<HttpResponse, std::string> http_post_json(const std::string& url,
                                                        std::string_view json_body,
                                                        std::chrono::milliseconds timeout,
                                                        std::uint64_t max_body_bytes) {
  auto easy = new_easy();
  if (!easy) return std::unexpected(easy.error());
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(easy->get(), CURLOPT_POST, 1L);
  // The POST only ever talks to a ship on this machine, which no proxy can reach.
  curl_easy_setopt(easy->get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy->get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy->get(), CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(json_body.size()));
  curl_easy_setopt(easy->get(), CURLOPT_COPYPOSTFIELDS, std::string(json_body).c_str());

  HttpGetOptions options;
  options.max_body_bytes = max_body_bytes;
  Exchange exchange;
  exchange.options = &options;
  if (auto done = perform(easy->get(), url, exchange, timeout); !done) {
    return std::unexpected(done.error());
  }
  exchange.head.body = std::move(exchange.body);
  return std::move(exchange.head);
}

}  // namespace zorvek::platform

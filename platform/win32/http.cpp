// The HTTP client on WinHTTP, with the system's proxy settings and Schannel's certificate checks.
//
// Redirects are followed here, hop by hop (at most kMaxRedirects), never from HTTPS to anything
// else, with the same rule and texts as the Linux client.
#include "platform/http.hpp"

#include <fmt/format.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include "platform/http_stall.hpp"
#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

struct HandleCloser {
  void operator()(HINTERNET handle) const {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string winhttp_error_text(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  if (length == 0 || message == nullptr) return os_error_text(static_cast<long>(code));
  std::wstring text(message, length);
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return fmt::format("{} (os error {})", win32::to_utf8(text), code);
}

std::string last_winhttp_error() {
  return winhttp_error_text(GetLastError());
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && _strnicmp(a.data(), b.data(), a.size()) == 0;
}

// The final response's head from the raw header block ("HTTP/1.1 200 OK\r\nName: value\r\n...").
HttpResponse read_head(HINTERNET request) {
  HttpResponse head;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  if (auto reason = query_text(request, WINHTTP_QUERY_STATUS_TEXT)) {
    while (!reason->empty() && reason->back() == L'\0') reason->pop_back();
    head.reason = win32::to_utf8(*reason);
  }
  if (auto raw = query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF)) {
    const std::string block = win32::to_utf8(*raw);
    std::string_view rest(block);
    bool first = true;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = trim(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (first) {
        first = false;
        continue;
      }
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string_view name = trim(line.substr(0, colon));
      const std::string_view value = trim(line.substr(colon + 1));
      head.headers.emplace_back(std::string(name), std::string(value));
      if (iequals(name, "content-length")) {
        std::uint64_t length = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && ptr == value.data() + value.size()) head.content_length = length;
      }
    }
  }
  return head;
}

std::string location_of(const HttpResponse& head) {
  for (const auto& [name, value] : head.headers) {
    if (iequals(name, "location")) return value;
  }
  return {};
}

struct Request {
  const std::string& url;
  const wchar_t* verb;
  std::string_view body;
  bool follow_redirects;
  std::optional<std::chrono::milliseconds> timeout;
  // The POST only ever talks to a ship on this machine, which no proxy can reach.
  bool direct = false;
  bool end_when_stalled = false;
};

// The time-out of every WinHTTP wait: the caller's, else a whole stall window when the request
// ends on a stall, else none (-1); WinHTTP's defaults would cut a slow download after 30 s.
int wait_limit_ms(const Request& r) {
  if (r.timeout) return static_cast<int>(r.timeout->count());
  if (r.end_when_stalled) return static_cast<int>(stall_window().count());
  return -1;
}

// The error of the WinHTTP call that just failed: a wait that ran out on a request that ends on
// a stall is the stall, whatever step it was.
struct WaitFailure {
  bool stalled = false;
  std::string text;
};

WaitFailure failed_wait(const Request& r) {
  const DWORD code = GetLastError();
  // WinHTTP reports its own time-out; Wine's passes on the socket's.
  const bool timed_out =
      code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT || code == ERROR_TIMEOUT;
  if (timed_out && r.end_when_stalled && !r.timeout) {
    return {true, stalled_text()};
  }
  return {false, winhttp_error_text(code)};
}

Handle open_session(bool direct) {
  if (direct) {
    return Handle(WinHttpOpen(L"zorvek", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  }
  // Automatic proxy (Windows 8.1 and later) honours the user's proxy settings and WPAD; older
  // systems, and Wine, fall back to the configured default proxy.
  HINTERNET session = WinHttpOpen(L"zorvek", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) {
    session = WinHttpOpen(L"zorvek", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return Handle(session);
}

// One exchange whose head has arrived; the body is still to be read from `request`.
struct Exchange {
  Handle session;
  Handle connection;
  Handle request;
  HttpResponse head;
};

std::expected<Exchange, std::string> send_once(const std::string& url, const Request& r) {
  const auto send_error = [&](const std::string& detail) {
    return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
  };

  std::wstring wide_url = win32::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return send_error(last_winhttp_error());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return send_error("only http and https addresses can be fetched");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Exchange e;
  e.session = open_session(r.direct);
  if (!e.session) return send_error(last_winhttp_error());
  const int limit_ms = wait_limit_ms(r);
  WinHttpSetTimeouts(e.session.get(), limit_ms, limit_ms, limit_ms, limit_ms);
  e.connection.reset(WinHttpConnect(e.session.get(), host.c_str(), parts.nPort, 0));
  if (!e.connection) return send_error(last_winhttp_error());
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  e.request.reset(WinHttpOpenRequest(e.connection.get(), r.verb, path.c_str(), nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!e.request) return send_error(last_winhttp_error());

  WinHttpSetTimeouts(e.request.get(), limit_ms, limit_ms, limit_ms, limit_ms);
  DWORD response_limit = limit_ms < 0 ? INFINITE : static_cast<DWORD>(limit_ms);
  WinHttpSetOption(e.request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_limit,
                   sizeof response_limit);
  // Redirects are followed by http_get, hop by hop, under the same rule as on Linux; WinHTTP's
  // own following lets some schemes through that are not http or https.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(e.request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

  std::wstring headers;
  if (std::wstring_view(r.verb) == L"POST") headers = L"Content-Type: application/json\r\n";
  const BOOL sent = WinHttpSendRequest(
      e.request.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
      headers.empty() ? 0 : static_cast<DWORD>(-1L),
      r.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(r.body.data()),
      static_cast<DWORD>(r.body.size()), static_cast<DWORD>(r.body.size()), 0);
  if (!sent || !WinHttpReceiveResponse(e.request.get(), nullptr)) {
    const WaitFailure why = failed_wait(r);
    if (why.stalled) return std::unexpected(why.text);
    return send_error(why.text);
  }
  e.head = read_head(e.request.get());
  return e;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::expected<HttpResponse, std::string> run(const Request& r, const HttpGetOptions& options) {
  StallWatch watch(stall_window(), StallWatch::Clock::now());
  std::string current = r.url;
  std::optional<Exchange> e;
  for (int hops = 0;; ++hops) {
    auto next = send_once(current, r);
    if (!next) return std::unexpected(next.error());
    e = std::move(*next);
    const std::string location = location_of(e->head);
    if (!r.follow_redirects || !is_redirect_status(e->head.status) || location.empty()) break;
    const std::string target = resolve_redirect(current, location);
    if (hops == kMaxRedirects) {
      return std::unexpected(
          fmt::format("error following redirect for url ({}): too many redirects (more than {})",
                      current, kMaxRedirects));
    }
    if (!redirect_allowed(current, target)) {
      return std::unexpected(fmt::format(
          "error following redirect for url ({}): refused redirect to {}", current, target));
    }
    current = target;
  }
  HttpResponse head = std::move(e->head);
  HINTERNET request = e->request.get();
  if (options.on_head) options.on_head(head);

  std::vector<char> buffer(64 * 1024);
  std::uint64_t received = 0;
  for (;;) {
    // Asking what is there first hands each piece over as it arrives; a plain read waits to
    // fill the whole buffer, which would starve the progress events of a slow download.
    // WinHTTP's receive time-out bounds one wait only: a host that drips a byte now and then
    // would never trip it, so each wait gets what is left of the current window.
    if (r.end_when_stalled && !r.timeout) {
      DWORD left = static_cast<DWORD>(watch.left(StallWatch::Clock::now()).count());
      WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      const WaitFailure why = failed_wait(r);
      if (why.stalled) return std::unexpected(why.text);
      return std::unexpected(fmt::format("error reading response body: {}", why.text));
    }
    DWORD read = 0;
    if (available > 0) {
      const DWORD wanted = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
      if (!WinHttpReadData(request, buffer.data(), wanted, &read)) {
        const WaitFailure why = failed_wait(r);
        if (why.stalled) return std::unexpected(why.text);
        return std::unexpected(fmt::format("error reading response body: {}", why.text));
      }
    }
    if (read == 0) {
      // Some WinHTTP versions report a connection closed early as a clean end.
      if (head.content_length && received < *head.content_length) {
        return std::unexpected(
            fmt::format("error reading response body: the connection closed after {} of {} bytes",
                        received, *head.content_length));
      }
      break;
    }
    received += read;
    watch.received(read);
    if (r.end_when_stalled && !r.timeout && watch.stalled(StallWatch::Clock::now())) {
      return std::unexpected(stalled_text());
    }
    const std::string_view chunk(buffer.data(), read);
    if (options.on_chunk) {
      if (!options.on_chunk(chunk, head.content_length)) {
        return std::unexpected(std::string("transfer aborted"));
      }
      continue;
    }
    if (head.body.size() + read > options.max_body_bytes) {
      return std::unexpected(
          fmt::format("response body larger than {} bytes", options.max_body_bytes));
    }
    head.body.append(chunk);
  }
  return head;
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(const std::string& url,
                                                  const HttpGetOptions& options) {
  Request request{url, L"GET", {}, true, options.timeout};
  request.end_when_stalled = options.end_when_stalled;
  return run(request, options);
}

std::expected<HttpResponse, std::string> http_post_json(const std::string& url,
                                                        std::string_view json_body,
                                                        std::chrono::milliseconds timeout,
                                                        std::uint64_t max_body_bytes) {
  HttpGetOptions options;
  options.max_body_bytes = max_body_bytes;
  return run(Request{url, L"POST", json_body, false, timeout, true}, options);
}

}  // namespace zorvek::platform

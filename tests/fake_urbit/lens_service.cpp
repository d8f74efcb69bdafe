/*
 * Answers each HTTP request on a loopback port with a reply chosen from the script's settings and
 * the request's text. start_lens arms the failure counter, opens the port and hands serve to
 * serve_clients; serve reads one request, gets the reply from answer and writes it back. The two
 * counters are shared by all connections in the process, so a request's reply can depend on how
 * many came before it.
 */
#include "tests/fake_urbit/lens_service.hpp"

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/loopback_listener.hpp"
#include "tests/fake_urbit/record.hpp"
#include "tests/fake_urbit/script.hpp"
#include "tests/fake_urbit/serve_clients.hpp"

namespace zorvek::fake_urbit {

namespace {

std::atomic<int> g_failures_left{0};
// Never reset, so the sequence runs once per process and not once per connection.
std::atomic<std::size_t> g_sequence_next{0};

struct Answer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The order of the checks sets their precedence. Cancel comes first, so it neither waits nor uses
// up a sequence item or a failure; a listed answer in turn leaves the failure count untouched.
Answer answer(Fake& fake, const std::string& body) {
  const Script& script = fake.script;
  record({{"event", "lens"}, {"body", body}});
  if (body.find("\"cancel\"") != std::string::npos) return {200, "application/json", "\"\""};
  if (const int hang = script.int_setting("lens-hang-ms", 0); hang > 0) {
    platform::sleep_for(std::chrono::milliseconds(hang));
  }
  // `lens-sequence`: the first requests get the listed answers, in order.
  const std::string sequence = script.setting("lens-sequence", "");
  if (!sequence.empty()) {
    std::vector<std::string> items;
    // Splits at each bar: "500 a|hang 20" gives "500 a" and "hang 20". The last item has no bar
    // after it, so npos as the length takes the rest.
    for (std::size_t from = 0;;) {
      const auto bar = sequence.find('|', from);
      items.push_back(sequence.substr(from, bar == std::string::npos ? bar : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    // The atomic step gives each request its own index, even when several arrive at once; an index
    // past the end falls through to the usual answers.
    const std::size_t index = g_sequence_next.fetch_add(1);
    if (index < items.size()) {
      const std::string& item = items[index];
      const auto blank = item.find(' ');
      const std::string head = item.substr(0, blank);
      const std::string rest = blank == std::string::npos ? "" : item.substr(blank + 1);
      if (head == "hang") {
        // No return here: after the wait the request goes on to the checks below and may still
        // take a failure.
        platform::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
      } else {
        return {std::atoi(head.c_str()), "application/json", expand(rest, {})};
      }
    }
  }
  // fetch_sub returns the old value: starting from 2, requests see 2, 1, 0, so two fail and the
  // third passes. The count then goes on below zero.
  if (g_failures_left.fetch_sub(1) > 0) {
    return {500, "text/html", "<html><body>Internal Server Error</body></html>"};
  }
  // `lens-huge N`: the answers a hostile or broken lens could give, far larger than any value.
  if (const int huge = script.int_setting("lens-huge", 0); huge > 0) {
    return {200, "application/json",
            "\"" + std::string(static_cast<std::size_t>(huge), 'c') + "\""};
  }
  std::string text;
  if (body.find("\"+code\"") != std::string::npos) {
    std::lock_guard lock(fake.mutex);
    text = script.setting("lens-code", fake.code) + "\\n";
  } else if (body.find("\"our\"") != std::string::npos) {
    text = script.setting("lens-name", "~zod") + "\\n";
  } else {
    text = "syntax error";
  }
  // lens answers with a JSON string whose line breaks are escaped.
  return {script.int_setting("lens-status", 200), "application/json", "\"" + text + "\""};
}

// One HTTP/1.1 request per connection: the headers, a body of Content-Length bytes, one answer,
// then the connection closes.
void serve(Fake& fake, std::unique_ptr<platform::ConnStream> stream) {
  std::string data;
  std::array<char, 4096> buffer;
  std::size_t header_end = std::string::npos;
  // Searches all the data again after each read, because the blank line may be split between two
  // reads.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    auto n = stream->read(buffer);
    if (!n || *n == 0) return;
    data.append(buffer.data(), *n);
  }
  std::size_t length = 0;
  std::string headers = data.substr(0, header_end);
  // Header names may come in any case; only this copy is lowered, and the body keeps its own.
  for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (auto at = headers.find("content-length:"); at != std::string::npos) {
    length = static_cast<std::size_t>(std::strtoull(headers.c_str() + at + 15, nullptr, 10));
  }
  // The last read may already have brought part of the body.
  std::string body = data.substr(header_end + 4);
  while (body.size() < length) {
    auto n = stream->read(buffer);
    if (!n || *n == 0) return;
    body.append(buffer.data(), *n);
  }
  // Bytes beyond the announced length are dropped; without a Content-Length the body is empty.
  const Answer reply = answer(fake, body.substr(0, length));
  const std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                               reason_of(reply.status) + "\r\nContent-Type: " + reply.content_type +
                               "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
  (void)stream->write_all(response);
  stream->close();
}

}  // namespace

std::expected<std::uint16_t, std::string> start_lens(Fake& fake) {
  // Set before any client is served, so the first request already sees the full count.
  g_failures_left = fake.script.int_setting("lens-fail", 0);
  auto listener = platform::listen_loopback(
      static_cast<std::uint16_t>(fake.script.int_setting("lens-port", 0)));
  if (!listener) return std::unexpected(listener.error());
  // Read before the listener is moved away below.
  const std::uint16_t port = (*listener)->port();
  serve_clients(fake, std::move(*listener), serve);
  return port;
}

}  // namespace zorvek::fake_urbit

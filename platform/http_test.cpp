/*
 * Tests the HTTP client against servers on the loopback interface, and the status texts, redirect
 * rules and stall watch without any server. Most client tests share `route`, which picks a
 * behaviour by the request's path, so a test chooses its case by choosing a path. The stall tests
 * give their servers handlers of their own and shorten the window to one second. The watch itself
 * is fed invented time points, so its test never sleeps.
 */
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/http_stall.hpp"
#include "tests/support/http_test_server.hpp"

namespace zorvek::platform {
namespace {

// The text depends on the number alone. 299 and 599 lie in familiar ranges but have no standard
// phrase, so they get the placeholder just as 0 does.
TEST(HttpStatusText, StandardPhraseWhateverTheServerSaid) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {302, "302 Found"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {500, "500 Internal Server Error"},
      {599, "599 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {0, "0 <unknown status code>"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text) << c.status;
}

// The mixed-case rows need schemes compared without regard to case: `HtTpS` must still count as
// HTTPS. `no-scheme` has no colon, so its scheme reads as empty and it is refused.
TEST(HttpRedirectPolicy, NeverFromHttpsToAnythingElse) {
  const struct {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"https://a.example/x", "https://b.example/y", true},
      {"https://a.example/x", "http://b.example/y", false},
      {"HTTPS://a.example/x", "HTTP://a.example/x", false},
      {"https://a.example/x", "HtTpS://b.example/y", true},
      {"http://a.example/x", "https://b.example/y", true},
      {"http://a.example/x", "http://b.example/y", true},
      {"http://a.example/x", "file:///etc/passwd", false},
      {"https://a.example/x", "ftp://b.example/y", false},
      {"https://a.example/x", "no-scheme", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(redirect_allowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
  }
}

// Routes of the server every client test talks to.
testing::Reply route(const testing::Request& request) {
  using testing::Reply;
  const std::string& path = request.path;
  if (path == "/fixed") {
    Reply reply = Reply::ok("hello body");
    reply.headers.push_back("X-Test: yes");
    return reply;
  }
  if (path == "/chunked") {
    Reply reply;
    // Two pieces of unequal length, which the client has to join into `abcdefg` without being told
    // a length.
    reply.pieces = {"abc", "defg"};
    reply.chunked = true;
    return reply;
  }
  if (path == "/trailers") {
    // A chunked body followed by a trailer field.
    Reply reply;
    reply.pieces = {"abc"};
    reply.chunked = true;
    reply.trailer = "X-Checksum: 123";
    return reply;
  }
  if (path == "/moved") return Reply::redirect(302, "/fixed");
  if (path.starts_with("/hop/")) {
    // /hop/N redirects to /hop/N-1, and /hop/0 answers.
    const int n = std::stoi(path.substr(5));
    // Counting down to 0 makes `/hop/N` cost exactly N redirects, so the number in the path is the
    // number the client must follow.
    if (n == 0) return Reply::ok("end of chain");
    return Reply::redirect(307, "/hop/" + std::to_string(n - 1));
  }
  if (path == "/to-ftp") return Reply::redirect(302, "ftp://127.0.0.1/x");
  // A phrase that differs from the standard `Not Found` shows whether the client passes on the
  // server's words or its own.
  if (path == "/missing") return Reply::status("HTTP/1.1 404 Gone Fishing", "nothing");
  if (path == "/big") return Reply::ok(std::string(100000, 'x'));
  if (path == "/cut") {
    Reply reply = Reply::ok("only part");
    // Announces 1000 bytes while the body has nine, so the connection ends in the middle of the
    // promised body.
    reply.claimed_length = 1000;
    return reply;
  }
  if (path == "/echo") {
    // Echoing method, content type and body in one text lets a test check all three with a single
    // comparison.
    const bool json = request.headers.find("content-type: application/json") != std::string::npos;
    return Reply::ok(request.method + "|" + (json ? "json" : "not json") + "|" + request.body);
  }
  if (path == "/slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return Reply::ok("late");
  }
  return Reply::status("HTTP/1.1 404 Not Found");
}

// `z` replaces the last path segment, while `?r=2` keeps the whole path and replaces only the
// query. A port stays with the host, and an address without a path gains its slash.
TEST(HttpRedirectTarget, RelativeLocationsResolveAgainstTheCurrentAddress) {
  const struct {
    const char* from;
    const char* location;
    const char* target;
  } cases[] = {
      {"https://a.example/x/y?q=1", "https://b.example/z", "https://b.example/z"},
      {"https://a.example/x/y?q=1", "http://b.example/z", "http://b.example/z"},
      {"https://a.example/x/y?q=1", "//c.example/z", "https://c.example/z"},
      {"https://a.example:8443/x/y?q=1", "/z?r=2", "https://a.example:8443/z?r=2"},
      {"https://a.example/x/y?q=1", "z", "https://a.example/x/z"},
      {"https://a.example/x/y", "?r=2", "https://a.example/x/y?r=2"},
      {"https://a.example", "z", "https://a.example/z"},
      {"http://127.0.0.1:5000/urbit/vere/releases/latest/download/linux-x86_64.tgz",
       "/assets/build-1.tgz", "http://127.0.0.1:5000/assets/build-1.tgz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_redirect(c.from, c.location), c.target) << c.from << " + " << c.location;
  }
}

// The test framework builds a new fixture object for each test, so every `TEST_F` here talks to a
// server of its own.
class HttpClient : public ::testing::Test {
 protected:
  testing::LoopbackHttpServer server_{route};
};

TEST_F(HttpClient, WholeGetCollectsBodyHeadersAndLength) {
  auto response = http_get(server_.url("/fixed"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "hello body");
  // `hello body` is ten bytes long; an empty optional would compare unequal and fail too.
  EXPECT_EQ(response->content_length, 10u);
  bool found = false;
  for (const auto& [name, value] : response->headers) found |= (name == "X-Test" && value == "yes");
  EXPECT_TRUE(found);
}

TEST_F(HttpClient, ChunkedBodyHasNoLength) {
  auto response = http_get(server_.url("/chunked"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "abcdefg");
  EXPECT_EQ(response->content_length, std::nullopt);
}

// Trailer fields arrive after the body but look like header lines. A client that took them for a
// new response would call `on_head` twice.
TEST_F(HttpClient, TrailersDoNotMakeASecondHead) {
  int heads = 0;
  HttpGetOptions options;
  options.on_head = [&](const HttpResponse&) { ++heads; };
  auto response = http_get(server_.url("/trailers"), options);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "abc");
  EXPECT_EQ(heads, 1);
}

TEST_F(HttpClient, RedirectIsFollowedAndOnlyTheFinalResponseReachesTheCaller) {
  std::vector<int> heads;
  std::string streamed;
  HttpGetOptions options;
  options.on_head = [&](const HttpResponse& head) { heads.push_back(head.status); };
  options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t>) {
    streamed.append(chunk);
    return true;
  };
  auto response = http_get(server_.url("/moved"), options);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  // The 302 must not show up here: a caller that acts on the head would otherwise act on the
  // redirect's.
  EXPECT_EQ(heads, std::vector<int>{200});
  EXPECT_EQ(streamed, "hello body");
  // The chunks went to `on_chunk`, so nothing is collected a second time.
  EXPECT_TRUE(response->body.empty());
}

TEST_F(HttpClient, TenRedirectsAreFollowedButNotEleven) {
  auto ten = http_get(server_.url("/hop/10"));
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(ten->body, "end of chain");

  // One hop more than `kMaxRedirects` must fail outright and not hand back the last redirect as a
  // response.
  auto eleven = http_get(server_.url("/hop/11"));
  ASSERT_FALSE(eleven);
  EXPECT_NE(eleven.error().find("too many redirects"), std::string::npos) << eleven.error();
}

TEST_F(HttpClient, RedirectOutsideHttpIsRefused) {
  auto response = http_get(server_.url("/to-ftp"));
  ASSERT_FALSE(response);
  EXPECT_NE(response.error().find("refused redirect to ftp://127.0.0.1/x"), std::string::npos)
      << response.error();
}

TEST_F(HttpClient, ErrorStatusIsTheCallersToJudgeAndKeepsTheServersPhrase) {
  auto response = http_get(server_.url("/missing"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->reason, "Gone Fishing");
}

// Refusing the very first chunk must come back as an error, so a stopped transfer cannot pass for
// a complete one.
TEST_F(HttpClient, StreamedGetCanBeStoppedByTheCaller) {
  HttpGetOptions options;
  options.on_chunk = [](std::string_view, std::optional<std::uint64_t>) { return false; };
  auto response = http_get(server_.url("/big"), options);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "transfer aborted");
}

// Only the start of the text is compared, as the rest is left to the transport's own words.
TEST_F(HttpClient, BodyEndingBeforeItsLengthIsAReadError) {
  auto response = http_get(server_.url("/cut"));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("error reading response body: ")) << response.error();
}

// The body is 100,000 bytes against a cap of 4096: the request fails as a whole and does not
// return a shortened body.
TEST_F(HttpClient, CollectedBodyOverTheCapFails) {
  HttpGetOptions options;
  options.max_body_bytes = 4096;
  auto response = http_get(server_.url("/big"), options);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error(), "response body larger than 4096 bytes");
}

TEST_F(HttpClient, ConnectionRefusedNamesTheAddress) {
  const std::string url =
      "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port()) + "/x";
  auto response = http_get(url);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("error sending request for url (" + url + "): "))
      << response.error();
}

TEST_F(HttpClient, PostSendsJsonBody) {
  const std::string body = R"({"source":{"dojo":"+code"},"sink":{"stdout":null}})";
  auto response = http_post_json(server_.url("/echo"), body, std::chrono::seconds(5));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "POST|json|" + body);
}

TEST_F(HttpClient, PostNeverGoesThroughAProxy) {
  // A proxy set for the whole session would otherwise receive the ship's dojo traffic (and the
  // access code in its answer), or refuse it: this one is a closed port.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(testing::closed_loopback_port());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    set_environment_variable(name, proxy);
  }
  // An exemption list naming this machine would let even a client that uses proxies pass, so it is
  // removed first.
  unset_environment_variable("no_proxy");
  unset_environment_variable("NO_PROXY");
  auto response = http_post_json(server_.url("/echo"), "{}", std::chrono::seconds(5));
  // Cleared before the first ASSERT, which returns from the test on failure and would leave the
  // dead proxy set for later tests in this process.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    unset_environment_variable(name);
  }
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, "POST|json|{}");
}

// The bound is on the response. The echo adds `POST|json|` to the 600 bytes, giving 610: over 256,
// under 1024.
TEST_F(HttpClient, PostRefusesABodyOverItsBound) {
  const std::string body(600, 'b');
  auto cut = http_post_json(server_.url("/echo"), body, std::chrono::seconds(5), 256);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "response body larger than 256 bytes");
  auto whole = http_post_json(server_.url("/echo"), body, std::chrono::seconds(5), 1024);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->body, "POST|json|" + body);
}

TEST_F(HttpClient, PostGivesUpAtItsTimeLimit) {
  // The server answers after 1.5 s; only a working limit turns that into a failure.
  auto response = http_post_json(server_.url("/slow"), "{}", std::chrono::milliseconds(300));
  EXPECT_FALSE(response);
}

TEST(HttpStall, HostsThatStopSendingEndTheTransfer) {
  const testing::ScopedStallWindow window(std::chrono::seconds(1));
  testing::Gate gate;
  testing::LoopbackHttpServer server([&gate](const testing::Request& request) {
    using testing::Reply;
    if (request.path == "/before-head") {
      gate.wait();
      return Reply::ok("late");
    }
    Reply reply;
    if (request.path == "/after-head") {
      reply.pieces = {"first part", "never sent"};
      // The first piece goes out and the gate holds back the second, so the stall falls in the
      // middle of the body.
      reply.between = [&gate] { gate.wait(); };
    } else {
      // Ten bytes a second, for far longer than the window.
      reply.pieces.assign(600, "x");
      // 600 pieces 100 ms apart would take about a minute. Bytes keep arriving all along, so a
      // limit on silence alone would not end this transfer; the rate has to be judged.
      reply.gap = std::chrono::milliseconds(100);
    }
    return reply;
  });
  // Declared after the server and so destroyed before it: the gate opens first, also when an
  // ASSERT leaves early, and handlers still waiting at it can finish.
  const testing::Gate::OpenAtExit opens{gate};
  for (const char* path : {"/before-head", "/after-head", "/drip"}) {
    // Each path is tried with a collected and with a streamed body, since both must stall alike.
    for (const bool streamed : {false, true}) {
      HttpGetOptions options;
      options.end_when_stalled = true;
      if (streamed) options.on_chunk = [](std::string_view, auto) { return true; };
      auto response = http_get(server.url(path), options);
      ASSERT_FALSE(response) << path;
      EXPECT_EQ(response.error(), "the download stalled: less than 1 KiB a second arrived for 1 s")
          << path;
    }
  }
}

TEST(HttpStall, ASlowTransferThatKeepsMovingIsNotCut) {
  const testing::ScopedStallWindow window(std::chrono::seconds(1));
  testing::LoopbackHttpServer server([](const testing::Request&) {
    testing::Reply reply;
    // 16 KiB a second, for longer than the window.
    reply.pieces.assign(12, std::string(4096, 'y'));
    // Twelve pieces take about three seconds, some three windows, so the watch has to renew its
    // window on the way.
    reply.gap = std::chrono::milliseconds(250);
    return reply;
  });
  HttpGetOptions options;
  options.end_when_stalled = true;
  // The handler ignores the path; this `/slow` has nothing to do with the one in `route`.
  auto response = http_get(server.url("/slow"), options);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->body, std::string(12 * 4096, 'y'));
}

TEST(HttpStallWatch, AWindowWithTooLittleStalls) {
  using namespace std::chrono_literals;
  // Any fixed point will do, as the watch only looks at differences between times.
  const StallWatch::Clock::time_point t0{};
  // 1 KiB a second over 10 s: 10,240 bytes per window.
  StallWatch watch(10s, t0);
  EXPECT_FALSE(watch.stalled(t0 + 9s));
  EXPECT_EQ(watch.left(t0 + 9s), 1s);
  watch.received(10'239);
  // Exactly ten seconds counts as a full window, and 10,239 bytes are fewer than the 10,240
  // needed.
  EXPECT_TRUE(watch.stalled(t0 + 10s)) << "one byte short of the window's worth";

  StallWatch moving(10s, t0);
  moving.received(10'240);
  // The mark moves to 4 s, so the next window runs until 14 s and 13 s is still within it.
  EXPECT_FALSE(moving.stalled(t0 + 4s)) << "enough: the window starts again";
  EXPECT_EQ(moving.left(t0 + 4s), 10s);
  EXPECT_FALSE(moving.stalled(t0 + 13s));
  moving.received(100);
  // Only bytes since the mark count: 100 in this window, whatever came before.
  EXPECT_TRUE(moving.stalled(t0 + 14s));
  // 26 s have passed since the mark, so the plain difference would be -16 s.
  EXPECT_EQ(moving.left(t0 + 30s), 1ms) << "never less than a millisecond to wait";
}

}  // namespace
}  // namespace zorvek::platform

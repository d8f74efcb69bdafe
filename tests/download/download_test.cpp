// The runtime download end to end: a release host on 127.0.0.1 serving archives built here, the
// `download_urbit` command's reply and every `download-progress` event it sends.
#include "runtime/download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/path_text.hpp"
#include "platform/http.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/release.hpp"
#include "state/app_handle.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek {
namespace {

namespace fs = std::filesystem;
using platform::testing::LoopbackHttpServer;
using platform::testing::Reply;
using platform::testing::Request;
using runtime::testing::gzip;
using runtime::testing::TarBuilder;

// Payloads are kept as dumped text, so a test can compare the exact spelling of numbers as well as
// their values. The lock covers both emit and the copy that events() hands out, so a caller can go
// through its copy while further events arrive.
class RecordingSink : public state::EventSink {
 public:
  void emit(std::string_view event, const state::Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload.dump());
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

class ThrowingSink : public state::EventSink {
 public:
  void emit(std::string_view, const state::Json&) override { throw std::runtime_error("no page"); }
};

using zorvek::testing::read_file;

// The archive name depends on the platform, so the route is built from the same function the
// program offers for it instead of a fixed string.
std::string archive_path() {
  return "/urbit/vere/releases/latest/download/" + std::string(platform::release_archive_name());
}

// Bytes that do not compress, from a xorshift generator.
std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  // The seed must not be zero: shifts and XORs of zero stay zero, and the result would be a run of
  // zero bytes that compresses to almost nothing. A fixed seed gives the same bytes on each run.
  std::uint64_t x = seed;
  for (char& ch : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    ch = static_cast<char>(x);
  }
  return bytes;
}

std::vector<std::string> split(const std::string& text, std::size_t pieces) {
  std::vector<std::string> out;
  // Rounds up, so the last piece may be shorter and there may be fewer pieces than asked for: 10
  // characters in 4 pieces give 3, 3, 3 and 1, but 5 in 4 give 2, 2 and 1. Empty text gives no
  // pieces, and a piece count of zero would divide by zero.
  const std::size_t step = (text.size() + pieces - 1) / pieces;
  for (std::size_t at = 0; at < text.size(); at += step) out.push_back(text.substr(at, step));
  return out;
}

// Gives each test a scratch folder named after it and a loopback release host that answers from a
// table of routes. A test fills the table with serve(), calls download(), then compares the
// result, the recorded events and what is left in the folder.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = zorvek::testing::scratch_dir(std::string("download-") + info->name());
    runtime::set_release_host(server_.base_url());
  }
  void TearDown() override {
    // Opened first, so that no handler is still waiting at the gate when the server member is
    // destroyed after this function. The stall window and the release host are set through free
    // functions and would otherwise carry over into later tests in the same process.
    hold_.open();
    platform::set_stall_window(std::nullopt);
    runtime::set_release_host(std::nullopt);
    fs::remove_all(dir_);
  }

  // What the release host answers at the archive's path (and anywhere else the test routes).
  void serve(std::string path, Reply reply) {
    // The server's handler reads the table while the test may be changing it, hence the lock.
    // Serving a path again replaces its earlier reply, which the table-driven tests rely on.
    std::lock_guard lock(routes_mutex_);
    routes_[std::move(path)] = std::move(reply);
  }

  std::expected<std::string, std::string> download(const std::string& dest) {
    return runtime::download_urbit(dest, app_);
  }
  std::string dest_text() const { return base::path_to_utf8(dir_); }
  fs::path target() const {
    return dir_ / base::path_from_utf8(platform::runtime_executable_name());
  }
  std::string target_text() const { return base::path_to_utf8(target()); }
  std::vector<std::pair<std::string, std::string>> events() { return sink_->events(); }
  // The names in the destination folder.
  std::vector<std::string> folder_names() const {
    // The iterator's order is unspecified. That does not matter while the list is compared with a
    // single name; a test that expects several names would have to sort first.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir_)) {
      names.push_back(base::path_to_utf8(item.path().filename()));
    }
    return names;
  }
  static std::vector<std::string> only_the_runtime() {
    return {std::string(platform::runtime_executable_name())};
  }

  std::mutex routes_mutex_;
  std::map<std::string, Reply> routes_;
  // Keeps the host from answering (or from going on with a body, as a reply's `between`) until
  // the test ends.
  platform::testing::Gate hold_;
  std::atomic<bool> hold_heads_{false};  // every request waits at `hold_` before its head
  // The handler uses the mutex, the routes, the gate and the flag, so the server is declared after
  // them: they are built before the first request and destroyed after the server.
  LoopbackHttpServer server_{[this](const Request& request) {
    // Waits before taking the lock. A held request that owned the mutex would block the next
    // serve() call, and the stall test makes such calls while its first request is still held.
    if (hold_heads_) hold_.wait();
    std::lock_guard lock(routes_mutex_);
    const auto found = routes_.find(request.path);
    // The reply is copied out while the lock is still held, so a later serve() cannot change it
    // halfway through being sent.
    return found != routes_.end() ? found->second : Reply::status("HTTP/1.1 404 Not Found");
  }};
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  // Built from the sink, so it has to stay below it in the class.
  state::AppHandle app_{sink_, nullptr, {}, {}};
  fs::path dir_;
};

TEST_F(Download, ProgressAfterEveryChunkWithThirtyTwoBitPercent) {
  Reply reply;
  // Three pieces of 100 bytes with a pause between them arrive separately and give one event each.
  // 100 of 300 prints as 33.333336, the rounding of a 32-bit float; a double would show a longer
  // run of threes.
  reply.pieces = {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')};
  reply.gap = std::chrono::milliseconds(150);
  serve(archive_path(), reply);

  auto result = download(dest_text());
  ASSERT_FALSE(result);
  // The letters are not a gzip stream, so unpacking fails, yet the events below still run to 300
  // of 300: a bad header does not cut the progress short.
  EXPECT_EQ(result.error(), "failed to read archive: not a gzip stream (incorrect header check)");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"download-progress", R"({"percent":33.333336,"downloaded":100,"total":300})"},
      {"download-progress", R"({"percent":66.66667,"downloaded":200,"total":300})"},
      {"download-progress", R"({"percent":100.0,"downloaded":300,"total":300})"},
  };
  EXPECT_EQ(events(), expected);
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Download, ChunkedBodyWithoutLengthReportsZeroPercent) {
  // Stored without compression, the archive stays above 50000 bytes. Compressed, the repeated
  // letter would shrink to very little and leave hardly anything to split into four pieces.
  const std::string archive = gzip(TarBuilder()
                                       .file("README", std::string(50000, 'r'))
                                       .file("urbit-v4.0/urbit", "RUNTIME")
                                       .finish(),
                                   Z_NO_COMPRESSION);
  Reply reply;
  reply.pieces = split(archive, 4);
  // A chunked reply carries no content length, so the total is unknown: it is reported as 0, and
  // the percentage stays at 0.0 instead of being divided by zero.
  reply.chunked = true;
  reply.gap = std::chrono::milliseconds(50);
  serve(archive_path(), reply);

  auto result = download(dest_text());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, target_text());
  EXPECT_EQ(read_file(target()), "RUNTIME");
  const auto seen = events();
  ASSERT_FALSE(seen.empty());
  std::uint64_t previous = 0;
  for (const auto& [name, payload] : seen) {
    EXPECT_EQ(name, "download-progress");
    const auto json = state::Json::parse(payload);
    // The 15 characters include the comma after 0.0, so a value such as 0.01 would not match. The
    // check also fixes percent as the first key.
    EXPECT_EQ(json.dump().substr(0, 15), R"({"percent":0.0,)") << payload;
    EXPECT_EQ(json["total"], 0u);
    // Pieces may merge on the way, so the number of events is not checked. What must hold is that
    // the count grows with each event and ends at the full archive size.
    EXPECT_GT(json["downloaded"].get<std::uint64_t>(), previous);
    previous = json["downloaded"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, archive.size());
}

TEST_F(Download, FollowsARedirectToTheArchive) {
  // The location is a path without a host, so it has to be resolved against the address that sent
  // the redirect.
  serve(archive_path(), Reply::redirect(302, "/assets/build-1234.tgz"));
  serve("/assets/build-1234.tgz", Reply::ok(gzip(TarBuilder().file("urbit", "MOVED").finish())));

  auto result = download(dest_text());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(target()), "MOVED");
  const auto seen = events();
  ASSERT_FALSE(seen.empty());
  // The closing 100 percent shows that the total comes from the archive's reply and not from the
  // redirect before it.
  EXPECT_NE(seen.back().second.find(R"("percent":100.0)"), std::string::npos) << seen.back().second;
}

TEST_F(Download, StatusOutsideTwoHundredsUsesTheStandardPhraseAndReadsNoBody) {
  // The phrase comes from the code, whatever the server wrote after it, even if that is nothing. A
  // code with no standard phrase gets a placeholder, and 304 is as much an error as 404 or 503.
  const struct {
    const char* status_line;
    const char* error;
  } cases[] = {
      {"HTTP/1.1 404 Nothing To See", "HTTP 404 Not Found"},
      {"HTTP/1.1 404 ", "HTTP 404 Not Found"},
      {"HTTP/1.1 503 Busy", "HTTP 503 Service Unavailable"},
      {"HTTP/1.1 599 Whatever", "HTTP 599 <unknown status code>"},
      {"HTTP/1.1 304 Not Modified", "HTTP 304 Not Modified"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status_line);
    // The body is an archive that would install if it were used, so an empty folder and no events
    // show that the status alone ended the download.
    serve(archive_path(),
          Reply::status(c.status_line, gzip(TarBuilder().file("urbit", "X").finish())));
    auto result = download(dest_text());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

TEST_F(Download, ArchivesAsReleasesShapeThem) {
  // At 130 characters the folder is longer than the 100-byte name field of a tar header, so the
  // full path has to come from the pax record.
  const std::string long_folder(130, 'l');
  const struct {
    const char* what;
    std::string body;
    std::string expected;  // the runtime's content, or the error text
    bool ok;
  } cases[] = {
      {"wrapper folder named like the runtime",
       gzip(TarBuilder()
                .folder("urbit-v4.0-linux/")
                .file("urbit-v4.0-linux/urbit", "WRAPPED")
                .finish()),
       "WRAPPED", true},
      {"release/urbit", gzip(TarBuilder().file("release/urbit", "RELEASE").finish()), "RELEASE",
       true},
      {"pax long names",
       gzip(TarBuilder()
                .file(long_folder + "/vere-v4.0-linux-x86_64", "PAX", TarBuilder::LongName::Pax)
                .finish()),
       "PAX", true},
      {"no match", gzip(TarBuilder().file("README", "x").file("LICENSE", "y").finish()),
       "urbit binary not found in archive", false},
      {"uncompressed tar", TarBuilder().file("urbit", "X").finish(),
       "failed to read archive: not a gzip stream (incorrect header check)", false},
      {"an HTML page", "<html><body>Download moved</body></html>",
       "failed to read archive: not a gzip stream (incorrect header check)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    serve(archive_path(), Reply::ok(c.body));
    auto result = download(dest_text());
    if (c.ok) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, target_text());
      EXPECT_EQ(read_file(target()), c.expected);
      // Cleared so that the next row starts with an empty folder; the failing rows check that
      // nothing is there.
      fs::remove(target());
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.expected);
      EXPECT_TRUE(fs::is_empty(dir_));
    }
  }
}

TEST_F(Download, WholeFetchPrefixesItsStatusText) {
  serve(archive_path(), Reply::status("HTTP/1.1 404 Nope", "missing"));
  // The given prefix goes in front of the status text. download_urbit reports the same status
  // without one.
  auto missing = runtime::fetch_release_archive("Failed to download urbit binary: ");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Failed to download urbit binary: HTTP 404 Not Found");

  // This body is not a gzip stream and still comes back unchanged: the whole fetch returns the
  // bytes as they are and leaves unpacking to its caller.
  serve(archive_path(), Reply::ok("the archive bytes"));
  auto found = runtime::fetch_release_archive("Failed to download urbit binary: ");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, "the archive bytes");
  EXPECT_TRUE(events().empty());
}

TEST_F(Download, ReplyJoinsTheFolderWithOneSeparator) {
  serve(archive_path(), Reply::ok(gzip(TarBuilder().file("urbit", "X").finish())));
  const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
  const std::string expected =
      dest_text() + separator + std::string(platform::runtime_executable_name());
  auto plain = download(dest_text());
  // The same folder is used again, so this download also finds the runtime of the first one in
  // place and has to replace it.
  auto trailing = download(dest_text() + separator);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(trailing) << trailing.error();
  EXPECT_EQ(*plain, expected);
  EXPECT_EQ(*trailing, expected);
}

TEST_F(Download, ConnectionRefusedGivesTheClientsText) {
  // Replaces the host chosen in SetUp with a port where nothing listens. Only the start of the
  // message is compared, up to the address that was asked for.
  runtime::set_release_host("http://127.0.0.1:" +
                            std::to_string(platform::testing::closed_loopback_port()));
  auto result = download(dest_text());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("error sending request for url (" +
                                         runtime::release_archive_url() + "): "))
      << result.error();
  EXPECT_TRUE(events().empty());
}

TEST_F(Download, BodyCutShortIsAReadErrorAndWritesNothing) {
  Reply reply = Reply::ok(std::string(1000, 'z'));
  // The reply promises 5000 bytes and ends after 1000. The letters are not gzip either, but the
  // error has to be the one about reading the body.
  reply.claimed_length = 5000;
  serve(archive_path(), reply);
  auto result = download(dest_text());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("error reading response body: ")) << result.error();
  EXPECT_TRUE(fs::is_empty(dir_));
}

// The runtime is written as it arrives, so a body that stops inside it must take the partial
// file with it: the folder is left as it was, the old runtime in place.
TEST_F(Download, BodyCutInsideTheRuntimeLeavesTheFolderAsItWas) {
  std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
  // Noise barely compresses, so half of the archive is about 1.5 MiB and the cut falls well inside
  // the runtime, after part of it can have been written.
  const std::string noise = random_bytes(3 * 1024 * 1024, 88172645463325252ull);
  const std::string archive = gzip(TarBuilder().file("urbit", noise).finish());
  Reply reply = Reply::ok(archive.substr(0, archive.size() / 2));
  reply.claimed_length = archive.size();
  serve(archive_path(), reply);
  auto result = download(dest_text());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("error reading response body: ")) << result.error();
  EXPECT_EQ(read_file(target()), "OLD RUNTIME");
  // One name in the folder means that no partial file was left beside the old runtime. The events
  // show that the body had begun to arrive before it was cut.
  EXPECT_EQ(folder_names(), only_the_runtime());
  EXPECT_FALSE(events().empty());
}

// A release host that stops sending, before its head, inside the runtime, or that sends a byte
// now and then, ends the download with a text that says so, and the folder is left as it was.
TEST_F(Download, AHostThatStallsEndsTheDownloadAndLeavesTheFolderAsItWas) {
  // Short enough to keep the test quick. The same value appears in the expected message as "for 1
  // s".
  platform::set_stall_window(std::chrono::seconds(1));
  const std::string noise = random_bytes(512 * 1024, 0x9E3779B97F4A7C15ull);
  const std::string archive = gzip(TarBuilder().file("urbit", noise).finish());
  for (const char* stall : {"before the head", "inside the runtime", "a trickle"}) {
    SCOPED_TRACE(stall);
    std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
    Reply reply;
    const std::string_view how(stall);
    // Set anew for each row, so requests after the first are no longer held before their head. The
    // first request itself stays at the gate until TearDown opens it.
    hold_heads_ = how == "before the head";
    if (how == "before the head") {
      reply = Reply::ok(archive);
    } else if (how == "inside the runtime") {
      // The second half is never needed: the host waits between the two pieces, with the download
      // in the middle of the runtime.
      reply.pieces = {archive.substr(0, archive.size() / 2), archive.substr(archive.size() / 2)};
      reply.between = [this] { hold_.wait(); };
    } else {
      // 64-byte pieces ten times a second.
      reply.pieces = split(archive.substr(0, archive.size() / 2), 4096);
      // Sixty-four bytes ten times a second make about 640 bytes a second, under the 1 KiB limit
      // although data keeps coming, so a check for silence alone would miss it. A hundred pieces
      // last about 10 seconds, far longer than the window, and the claimed length tells the client
      // that more is due.
      reply.pieces.resize(100);
      reply.gap = std::chrono::milliseconds(100);
      reply.claimed_length = archive.size();
    }
    serve(archive_path(), reply);
    auto result = download(dest_text());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the download stalled: less than 1 KiB a second arrived for 1 s");
    EXPECT_EQ(read_file(target()), "OLD RUNTIME");
    EXPECT_EQ(folder_names(), only_the_runtime());
  }
}

// An archive many times the unpacker's share of memory, arriving in pieces of every size: the
// runtime comes out byte for byte, and a stream whose check at its very end fails installs
// nothing, however much of it was written before.
TEST_F(Download, ALargeArchiveInManyPiecesIsCheckedToItsEnd) {
  // The 3 extra bytes keep the size off a multiple of tar's 512-byte blocks, so the last block is
  // mostly padding that must not end up in the runtime.
  const std::string noise = random_bytes(5 * 1024 * 1024 + 3, 0x2545F4914F6CDD1Dull);
  const std::string archive =
      gzip(TarBuilder().file("README.md", "notes").file("vere-v9", noise).finish());
  struct Case {
    const char* what;
    bool damaged;
  };
  for (const Case& c : {Case{"whole", false}, Case{"CRC damaged", true}}) {
    SCOPED_TRACE(c.what);
    // Written again for each row, because the whole archive replaces it and the damaged one must
    // find it there to leave it alone.
    std::ofstream(target(), std::ios::binary) << "OLD RUNTIME";
    std::string body = archive;
    // A gzip stream ends with a 4-byte CRC and a 4-byte length, so the eighth byte from the end is
    // the first of the CRC. Flipping one bit there leaves the compressed data intact, and the
    // fault shows only after the whole runtime has been unpacked.
    if (c.damaged) body[body.size() - 8] = static_cast<char>(body[body.size() - 8] ^ 0x01);
    Reply reply;
    // Gives pieces of a little over 5 KiB, whose borders do not line up with the tar blocks.
    reply.pieces = split(body, 997);
    serve(archive_path(), reply);
    auto result = download(dest_text());
    if (c.damaged) {
      ASSERT_FALSE(result);
      EXPECT_TRUE(result.error().starts_with("failed to read archive: ")) << result.error();
      EXPECT_EQ(read_file(target()), "OLD RUNTIME");
      EXPECT_EQ(folder_names(), only_the_runtime());
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(read_file(target()), noise);
    }
  }
}

TEST_F(Download, ArchiveOverTheCapIsRefusedBeforeItIsRead) {
  Reply reply = Reply::ok(std::string(4096, 'z'));
  // One byte over the limit, though only 4096 bytes are sent. The refusal therefore rests on the
  // announced length, and no progress event comes before it.
  reply.claimed_length = runtime::kMaxArchiveBytes + 1;
  serve(archive_path(), reply);
  auto result = download(dest_text());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the runtime archive is larger than 512 MiB; refusing to download it");
  EXPECT_TRUE(events().empty());
}

TEST_F(Download, AFailingListenerDoesNotStopTheDownload) {
  serve(archive_path(), Reply::ok(gzip(TarBuilder().file("urbit", "X").finish())));
  // Uses its own handle in place of the fixture's, so each progress event throws inside the
  // listener. The runtime must still be installed.
  const state::AppHandle deaf(std::make_shared<ThrowingSink>(), nullptr, {}, {});
  auto result = runtime::download_urbit(dest_text(), deaf);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(read_file(target()), "X");
}

}  // namespace
}  // namespace zorvek

/*
 * Runs the runtime check against a local HTTP server and a scratch folder, comparing the returned
 * path or error, the file left behind and the log events sent. The fixture points the release host
 * at its own server, and each test sets the reply that server gives. The three tests follow the
 * three ways through the code: file present, file fetched, and fetch or unpacking failed.
 */
#include "ships/runtime_fetch.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/path_text.hpp"
#include "platform/runtime_names.hpp"
#include "runtime/release.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::ships {
namespace {

namespace fs = std::filesystem;
using platform::testing::Reply;

class EnsureRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::scratch_dir("ensure-runtime");
    runtime::set_release_host(server_.base_url());
  }
  void TearDown() override {
    // Clears the override set in `SetUp`, so that later tests are not sent to a server that has
    // gone.
    runtime::set_release_host(std::nullopt);
    fs::remove_all(dir_);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    // Each event becomes one string, its name, a space and its JSON, so a single comparison covers
    // name, payload and order.
    for (const auto& e : sink_->events()) out.push_back(e.name + " " + e.payload.dump());
    return out;
  }
  std::string not_found_line() const {
    return "[zorvek] urbit binary not found in " + base::path_to_utf8(dir_) + ", downloading for " +
           std::string(platform::build_os()) + "/" + std::string(platform::build_arch()) + "\u2026";
  }

  fs::path dir_;
  // Declared before the server, whose handler reads it, and therefore destroyed after it.
  Reply reply_ = Reply::status("HTTP/1.1 404 Not Found");
  platform::testing::LoopbackHttpServer server_{[this](const platform::testing::Request& r) {
    ++requests_;
    // Only the exact path of the latest release archive gets the test's reply. A request for
    // anything else gets a 500, which shows up as a different error text.
    return r.path == "/urbit/vere/releases/latest/download/" +
                         std::string(platform::release_archive_name())
               ? reply_
               : Reply::status("HTTP/1.1 500 Internal Server Error");
  }};
  int requests_ = 0;
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  state::AppHandle app_{sink_, nullptr, {}, {}};
};

TEST_F(EnsureRuntime, ARuntimeThatIsThereIsUsedAsItIs) {
  testing::write_file(dir_ / platform::runtime_executable_name(), "present");
  auto path = ensure_runtime_executable(app_, dir_, std::string("/p/zod"));
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, base::path_to_utf8(dir_ / platform::runtime_executable_name()));
  EXPECT_EQ(requests_, 0);
  EXPECT_TRUE(lines().empty());
}

TEST_F(EnsureRuntime, AMissingRuntimeIsFetchedInOnePieceBetweenTwoLines) {
  // The archive keeps the program under a version folder, while the test expects the file directly
  // in `dir_`.
  reply_ = Reply::ok(runtime::testing::gzip(
      runtime::testing::TarBuilder().file("urbit-v3.2/urbit", "RUNTIME").finish()));
  for (const std::optional<std::string>& pier :
       {std::optional<std::string>("/p/zod"), std::optional<std::string>()}) {
    SCOPED_TRACE(pier.value_or("(no pier)"));
    // The first round leaves the runtime in place; without this removal the second would return
    // early, with no request and no lines.
    fs::remove(dir_ / platform::runtime_executable_name());
    sink_->clear();
    auto path = ensure_runtime_executable(app_, dir_, pier);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(testing::read_file(base::path_from_utf8(*path)), "RUNTIME");
    auto payload = [&](const std::string& line) {
      state::Json p = state::Json::object();
      p["line"] = line;
      // Without a pier the key is left out altogether, not set to null.
      if (pier) p["pier_path"] = *pier;
      return "ship-log " + p.dump();
    };
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           payload(not_found_line()),
                           payload("[zorvek] urbit binary downloaded and ready."),
                       }));
  }
}

TEST_F(EnsureRuntime, AFailedFetchEndsWithItsTextAndNoLineOfItsOwn) {
  struct Case {
    Reply reply;
    std::string error;
  };
  // The first case fails at the download. The second downloads well and fails at unpacking, so its
  // text comes from there and has no download prefix.
  const Case cases[] = {
      {Reply::status("HTTP/1.1 404 Not Found"),
       "Failed to download urbit binary: HTTP 404 Not Found"},
      {Reply::ok("not an archive"),
       "failed to read archive: not a gzip stream (incorrect header check)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    reply_ = c.reply;
    sink_->clear();
    auto path = ensure_runtime_executable(app_, dir_, std::string("/p/zod"));
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error(), c.error);
    // The one line is the "not found" announcement, which is sent before the download begins.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / platform::runtime_executable_name()));
  }
}

}  // namespace
}  // namespace zorvek::ships

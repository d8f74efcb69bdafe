// The version query against the stand-in's conn endpoint and a latest-version server on the
// loopback.
#include <gtest/gtest.h>

#include <atomic>

#include "channels/click.hpp"
#include "channels/latest_runtime.hpp"
#include "channels/version.hpp"
#include "platform/clock.hpp"
#include "platform/run_capture.hpp"
#include "tests/channels/fake_ship.hpp"
#include "tests/support/http_test_server.hpp"

namespace zorvek::channels {
namespace {

using testing::FakeShip;

// A latest-version server that counts its requests.
class LatestServer {
 public:
  // The handler counts a request before it looks at the path, so an expected count of 0 means
  // nobody asked at all, not even at a wrong address.
  explicit LatestServer(std::string text)
      : text_(std::move(text)), server_([this](const platform::testing::Request& request) {
          ++hits_;
          if (request.path != "/vere/edge/last")
            return platform::testing::Reply::status("HTTP/1.1 404 Not Found");
          return platform::testing::Reply::ok(text_);
        }) {
    // The host override outlives this call and the destructor clears it, so keep one LatestServer
    // alive at a time: the first to go would take the override from the other.
    set_latest_version_host(server_.base_url());
  }
  ~LatestServer() { set_latest_version_host(std::nullopt); }
  [[nodiscard]] int hits() const { return hits_; }

 private:
  std::string text_;
  std::atomic<int> hits_{0};
  // Declared last so that the text and the counter exist before a request can reach the handler,
  // and outlive the server when the object is destroyed.
  platform::testing::LoopbackHttpServer server_;
};

// The Windows form asks PowerShell, which a test machine may not have.
bool latest_check_runs_here() {
  if (click_script_name() != "winclick.ps1") return true;
  // Wine's stand-in PowerShell starts and runs nothing.
  auto probe =
      platform::run_capture({"powershell.exe", "-NoProfile", "-Command", "Write-Output ready"});
  return probe && probe->exit_code == 0 && probe->out.starts_with("ready");
}

TEST(VersionQuery, TheReplyAndTheLatestRuntimeReachTheRecord) {
  if (!latest_check_runs_here()) GTEST_SKIP() << "PowerShell is not available here";
  struct Case {
    const char* settings;
    const char* latest;
    std::optional<std::string> reply_next;
    std::optional<std::string> record_next;
    int server_hits;
  };
  // Row 1 offers nothing because 3.2-abc with its newline counts as the running 3.2. Row 2 stores
  // 3.3 in the record while the returned info stays without a next version. In row 3 the ship
  // names 3.4 itself, which wins over the server's 3.3 and saves the request.
  const Case cases[] = {
      {"set version-rev 3.2", "3.2-abc\n", std::nullopt, std::nullopt, 1},
      {"set version-rev 3.2", "3.3", std::nullopt, "3.3", 1},
      {"set version-rev 3.2\nset next-rev 3.4", "3.3", "3.4", "3.4", 0},
      // An unknown running version is offered nothing and nobody is asked.
      {"set version-rev ", "3.3", std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    LatestServer latest(c.latest);
    FakeShip ship(std::string(c.settings) + "\nset zuse 410");
    // A leftover value shows that the rows expecting no next version really clear the field,
    // rather than finding it empty from the start.
    ship.change_record([](state::ShipInfo& r) { r.next_rev = "stale"; });
    auto info = conn_get_version(ship.pier(), ship.state());
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->non, "vere");
    const std::vector<KelvinVersion> kel = {{"zuse", 410}, {"lull", 321}};
    EXPECT_EQ(info->kel, kel);
    EXPECT_EQ(info->next_rev, c.reply_next);
    const auto record = ship.record();
    EXPECT_EQ(record.runtime_version, info->rev);
    EXPECT_EQ(record.zuse_version, "410");
    EXPECT_EQ(record.next_rev, c.record_next);
    EXPECT_EQ(latest.hits(), c.server_hits);
  }
}

TEST(VersionQuery, FailuresLeaveTheRecordAsItWas) {
  struct Case {
    const char* settings;
    const char* error;
  };
  const Case cases[] = {
      {"set version-reply bare", "Could not extract version info from response"},
      {"set replies close", "Failed to read response header: end of data after 0 of 5 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    FakeShip ship(c.settings);
    // Both fields start filled, so a query that cleared or half updated the record before failing
    // would show up below.
    ship.change_record([](state::ShipInfo& r) {
      r.runtime_version = "3.0";
      r.next_rev = "3.1";
    });
    auto info = conn_get_version(ship.pier(), ship.state());
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), c.error);
    EXPECT_EQ(ship.record().runtime_version, "3.0");
    EXPECT_EQ(ship.record().next_rev, "3.1");
  }
  FakeShip idle("", false);
  EXPECT_EQ(conn_get_version(idle.pier(), idle.state()).error(),
            "Conn pipe is not available for this ship yet");
}

TEST(VersionQuery, TheRefresherTriesThreeTimesAndStopsAtTheFirstSuccess) {
  LatestServer latest("3.1");
  struct Case {
    int failures;
    bool updated;
    std::chrono::seconds waited;
  };
  // Two failures and a success take 63 seconds, an immediate success 3. So 3 seconds pass before
  // the first try and 60 more up to the third. Three failures also give 63: nothing is waited
  // after the last try.
  for (const Case c :
       {Case{2, true, std::chrono::seconds(63)}, Case{3, false, std::chrono::seconds(63)},
        Case{0, true, std::chrono::seconds(3)}}) {
    SCOPED_TRACE(c.failures);
    FakeShip ship("set conn-fail " + std::to_string(c.failures));
    // Each row gets its own manual clock, so the waits can be compared exactly. The previous clock
    // goes back before the checks.
    auto clock = std::make_shared<platform::ManualClock>();
    auto previous = platform::set_clock(clock);
    const auto start = clock->steady_now();
    refresh_version_after_boot(ship.app(), ship.pier());
    const auto waited = clock->steady_now() - start;
    platform::set_clock(previous);
    EXPECT_EQ(ship.record().runtime_version, c.updated ? "3.1" : "");
    EXPECT_EQ(waited, c.waited);
    EXPECT_TRUE(ship.sink().events().empty()) << "the refresher is silent";
  }
}

}  // namespace
}  // namespace zorvek::channels

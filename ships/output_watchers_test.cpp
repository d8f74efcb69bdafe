/*
 * Feeds written-out lines to StdoutWatch and StderrWatch, compares everything they send with an
 * exact ordered list, and then looks at the ship's record. `Watched` holds the state, the sink and
 * the starters; its helpers build a watcher, hand it the lines, end the output if asked, and
 * return the story. A watcher's flags last for one helper call, while the record and the recorded
 * events last as long as the fixture, so the tables that compare a whole story build a new
 * `Watched` for each case.
 */
#include "ships/output_watchers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/ship_state.hpp"
#include "state/ships_file.hpp"
#include "tests/support/recording_sink.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::ships {
namespace {

using Story = std::vector<std::string>;

constexpr const char* kPier = "/ships/zod";

// One ship's record, the sink that sees every event, and starters that add what they are asked
// to start to the same story, so the order of events and started work can be checked together.
class Watched {
 public:
  // The record starts in the middle of a boot, with a process id but no address yet. Without a
  // record the state is that of a ship removed while its runtime still writes.
  explicit Watched(bool with_record = true) {
    const auto dir = testing::scratch_dir("ships-watch") / "data";
    std::vector<state::ShipInfo> records;
    if (with_record) {
      state::ShipInfo zod;
      zod.name = "zod";
      zod.pier_path = kPier;
      zod.status = state::kStatusBooting;
      zod.pid = 4242;
      zod.access_code = "lidlut-tabwed-pillex-ridrup";
      zod.azimuth_name = "~zod";
      records.push_back(zod);
    }
    state_ = std::make_shared<state::ShipState>(dir, records);
    // Filled in here because the handle needs the state, which exists only from the line above on.
    app_.emplace(sink_, state_, dir, dir);
    starters_.version_refresher = [](const state::AppHandle& app, const std::string& pier) {
      app.emit("started: version refresher", {{"pier_path", pier}});
    };
    // The port goes into the payload so that a test can see which one the watcher chose: the
    // loopback port it read or the fallback 12321.
    starters_.lens_fetchers = [](const state::AppHandle& app, const std::string& pier,
                                 std::uint16_t port) {
      app.emit("started: lens fetchers", {{"pier_path", pier}, {"port", port}});
    };
  }

  // The pier is not measured, as no folder stands behind `kPier`. No process id is given either,
  // so end() has no run to compare with the record and resets it.
  Story stdout_lines(const std::vector<std::string>& lines, bool end = false) {
    StdoutWatch watch(*app_, kPier, false, starters_);
    for (const auto& line : lines) watch.line(line);
    if (end) watch.end();
    return story();
  }

  // The end of the output of the run `pid`.
  Story end_of_run(std::optional<std::uint32_t> pid) {
    StdoutWatch watch(*app_, kPier, false, starters_, pid);
    watch.end();
    return story();
  }

  Story stderr_lines(const std::vector<std::string>& lines) {
    StderrWatch watch(*app_, kPier);
    for (const auto& line : lines) watch.line(line);
    return story();
  }

  // Each event as one text: `ship-log` as its line, the others as name and payload.
  Story story() const {
    // Covers all events since the fixture was built, not just those of the latest helper call.
    Story story;
    for (const auto& event : sink_->events()) {
      EXPECT_EQ(event.payload.value("pier_path", ""), kPier) << event.name;
      if (event.name == "ship-log") {
        EXPECT_EQ(event.payload.size(), 2u);
        story.push_back(event.payload.value("line", "?"));
      } else {
        // The payload is compared as text, so a missing, extra or reordered key fails a test too.
        story.push_back(event.name + " " + event.payload.dump());
      }
    }
    return story;
  }

  // The copy is made while the lock is held, and the caller then checks it without the lock. A
  // missing ship gives a default record, so a test for absence has to look at the list itself.
  state::ShipInfo record() {
    auto ships = state_->ship_records.lock();
    const state::ShipInfo* ship = state::find_ship(*ships, kPier);
    return ship ? *ship : state::ShipInfo{};
  }

  std::shared_ptr<state::ShipState> state_;

 private:
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
  std::optional<state::AppHandle> app_;
  PostBootStarters starters_;
};

const std::string kReady8080 =
    R"(ship-ready {"pier_path":"/ships/zod","port":8080,"url":"http://localhost:8080"})";
const std::string kRefresher = R"(started: version refresher {"pier_path":"/ships/zod"})";
std::string fetchers(int port) {
  return R"(started: lens fetchers {"pier_path":"/ships/zod","port":)" + std::to_string(port) + "}";
}
const std::string kWarning = "[zorvek] Warning: loopback port unknown, falling back to 12321";

// The program's own lines and events come right after the line that caused them. The loopback line
// adds nothing to the story at its own place: its port 12345 shows up later, when the pier-live
// line starts the fetchers. The ames line and the prompt are only logged.
TEST(StdoutWatch, ARealBootInItsOrder) {
  Watched w;
  const Story story = w.stdout_lines({
      "urbit 3.1",
      "ames: live on 31337",
      "conn: listening on /ships/zod/.urb/conn.sock",
      "http: web interface live on http://localhost:8080",
      "http: loopback live on http://localhost:12345",
      "pier (26): live",
      "~zod:dojo> ",
  });
  EXPECT_EQ(story, (Story{
                       "urbit 3.1",
                       "ames: live on 31337",
                       "conn: listening on /ships/zod/.urb/conn.sock",
                       "[zorvek] Connection endpoint: /ships/zod/.urb/conn.sock",
                       "http: web interface live on http://localhost:8080",
                       "[zorvek] Ship URL http://localhost:8080",
                       kReady8080,
                       kRefresher,
                       "http: loopback live on http://localhost:12345",
                       "pier (26): live",
                       fetchers(12345),
                       "~zod:dojo> ",
                   }));
  const auto ship = w.record();
  EXPECT_EQ(ship.runtime_version, "3.1");
  EXPECT_EQ(ship.conn_port, "/ships/zod/.urb/conn.sock");
  EXPECT_EQ(ship.loopback_port, 12345);
  EXPECT_EQ(ship.url, "http://localhost:8080");
  EXPECT_EQ(ship.status, "running");
  EXPECT_EQ(ship.pid, 4242u);
  // Every change reached the ships file.
  const auto saved =
      state::parse_ships_file(testing::read_file(w.state_->data_dir / state::kShipsFileName));
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)[0], ship);
}

// The port is kept in two places that can differ. A loopback line without a usable port clears the
// watcher's own copy but leaves the record as it was: after 12345 and then 65536, the fetchers get
// 12321 while the record still says 12345.
TEST(StdoutWatch, TheLatestLoopbackLineBeforeThePierIsLiveGivesTheFetchersTheirPort) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Story tail;  // what follows the pier-live line's own log line
    std::optional<std::uint16_t> stored;
  } cases[] = {
      {"a loopback port",
       {"http: loopback live on http://localhost:12345"},
       {fetchers(12345)},
       12345},
      {"no loopback line", {}, {kWarning, fetchers(12321)}, std::nullopt},
      {"a loopback line without a port forgets the one before",
       {"http: loopback live on http://localhost:12345", "http: loopback live on localhost"},
       {kWarning, fetchers(12321)},
       12345},
      {"a port past 65535 forgets the one before",
       {"http: loopback live on http://localhost:12345",
        "http: loopback live on http://localhost:65536"},
       {kWarning, fetchers(12321)},
       12345},
      {"the latest port counts",
       {"http: loopback live on http://localhost:1", "http: loopback live on http://localhost:2"},
       {fetchers(2)},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w;
    auto lines = c.lines;
    lines.push_back("pier (26): live");
    lines.push_back("pier (26): live");  // a second one starts nothing
    Story expected = c.lines;
    expected.push_back("pier (26): live");
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.push_back("pier (26): live");
    EXPECT_EQ(w.stdout_lines(lines), expected);
    EXPECT_EQ(w.record().loopback_port, c.stored);
  }
}

TEST(StdoutWatch, EachWebLiveLineAnnouncesTheAddress) {
  struct Case {
    std::string line;
    int port;
  } cases[] = {
      {"http: web interface live on http://localhost:8081", 8081},
      {"http: web interface live on http://localhost:08081", 8081},
      {"http: web interface live on 127.0.0.1:9000", 8080},
      {"http: web interface live on http://localhost:", 8080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Watched w;
    const std::string url = "http://localhost:" + std::to_string(c.port);
    const std::string ready = R"(ship-ready {"pier_path":"/ships/zod","port":)" +
                              std::to_string(c.port) + R"(,"url":")" + url + "\"}";
    // Every web-live line does it all again.
    EXPECT_EQ(w.stdout_lines({c.line, c.line}),
              (Story{c.line, "[zorvek] Ship URL " + url, ready, kRefresher, c.line,
                     "[zorvek] Ship URL " + url, ready, kRefresher}));
    EXPECT_EQ(w.record().url, url);
    EXPECT_EQ(w.record().status, "running");
  }
}

// One line can serve two steps. The web-live step announces port 4000, and the loopback step
// stores the same 4000, which the fetchers get once the pier is live.
TEST(StdoutWatch, ALineThatIsBothLoopbackAndWebLiveRunsTheLoopbackStepFirst) {
  Watched w;
  const std::string both = "loopback live on web interface live on http://localhost:4000";
  EXPECT_EQ(
      w.stdout_lines({both, "pier (1): live"}),
      (Story{both, "[zorvek] Ship URL http://localhost:4000",
             R"(ship-ready {"pier_path":"/ships/zod","port":4000,"url":"http://localhost:4000"})",
             kRefresher, "pier (1): live", fetchers(4000)}));
  EXPECT_EQ(w.record().loopback_port, 4000);
}

// A flag is set by the first line that yields a value, not by the first that looks right, so an
// unusable line does not use up the run's one chance. The length limit is met exactly: "urbit 9.9"
// is 9 bytes, and 91 spaces bring it to 100, which is already too long.
TEST(StdoutWatch, VersionAndConnEndpointAreTakenOncePerRunFromTheFirstUsableLine) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string version;
    std::optional<std::string> conn;
  } cases[] = {
      {"the first version counts", {"urbit 3.1", "urbit 3.2"}, "3.1", std::nullopt},
      {"a 100-byte line is no version line",
       {"urbit 9.9" + std::string(91, ' '), "urbit 3.2"},
       "3.2",
       std::nullopt},
      {"an empty version leaves the flag clear",
       {"urbit version 3", "urbit 3.3"},
       "3.3",
       std::nullopt},
      {"a conn line without an endpoint leaves the flag clear",
       {"conn: listening on", "conn: listening on /a.sock", "conn: listening on /b.sock"},
       "",
       "/a.sock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w;
    const Story story = w.stdout_lines(c.lines);
    EXPECT_EQ(w.record().runtime_version, c.version);
    EXPECT_EQ(w.record().conn_port, c.conn);
    if (c.conn) {
      const auto endpoint_lines =
          std::count(story.begin(), story.end(), "[zorvek] Connection endpoint: " + *c.conn);
      EXPECT_EQ(endpoint_lines, 1);
      // The one extra entry is the endpoint line; the later /b.sock line is logged and nothing
      // more.
      EXPECT_EQ(story.size(), c.lines.size() + 1);
    } else {
      EXPECT_EQ(story, c.lines) << "no line of the program's own";
    }
  }
}

// The record starts with ~zod, so the first line changes the name to ~nus and announces it. The
// second finds ~nus already stored and is only logged.
TEST(StdoutWatch, AnAzimuthLineStoresTheNameOnceItChanges) {
  Watched w;
  const std::string line = "mdns: nus registered on all interfaces";
  EXPECT_EQ(w.stdout_lines({line, line}),
            (Story{line, "[zorvek] Azimuth name ~nus",
                   R"(ship-azimuth-name {"pier_path":"/ships/zod","azimuth_name":"~nus"})", line}));
  EXPECT_EQ(w.record().azimuth_name, "~nus");
}

// What belongs to the run (process id, address, loopback port, conn endpoint) is cleared, while
// what belongs to the ship (runtime version, azimuth name, access code) outlives it.
TEST(StdoutWatch, TheEndOfOutputMarksTheShipStoppedAndKeepsWhatItLearnt) {
  Watched w;
  const Story story = w.stdout_lines(
      {"urbit 3.1", "conn: listening on /c.sock", "http: loopback live on http://localhost:12345",
       "http: web interface live on http://localhost:8080"},
      true);
  EXPECT_EQ(story.back(), R"(ship-exited {"pier_path":"/ships/zod"})");
  const auto ship = w.record();
  EXPECT_EQ(ship.status, "stopped");
  EXPECT_EQ(ship.pid, std::nullopt);
  EXPECT_EQ(ship.url, "");
  EXPECT_EQ(ship.loopback_port, std::nullopt);
  EXPECT_EQ(ship.conn_port, std::nullopt);
  EXPECT_EQ(ship.runtime_version, "3.1");
  EXPECT_EQ(ship.azimuth_name, "~zod");
  EXPECT_EQ(ship.access_code, "lidlut-tabwed-pillex-ridrup");
}

// A restart kills the old run and starts the new one; the old run's output may end only after
// the new start has written its process id into the record.
TEST(StdoutWatch, TheEndOfAnOldRunLeavesTheRecordOfTheNextRunAlone) {
  Watched w;
  struct Case {
    std::optional<std::uint32_t> run_pid;
    std::string status;
  } cases[] = {
      {4242, "stopped"},          // the record's own run
      {1111, "booting"},          // an older run: the record is the new run's
      {std::nullopt, "stopped"},  // a watcher that was not told its run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run_pid.value_or(0));
    {
      // Puts back what the case before may have reset. The block ends before end_of_run is called
      // because end() needs this same lock.
      auto ships = w.state_->ship_records.lock();
      ships->front().status = state::kStatusBooting;
      ships->front().pid = 4242;
    }
    const Story story = w.end_of_run(c.run_pid);
    EXPECT_EQ(w.record().status, c.status);
    EXPECT_EQ(w.record().pid.has_value(), c.status == "booting");
    // An older run still announces its exit; only the record is spared.
    EXPECT_EQ(story.back(), R"(ship-exited {"pier_path":"/ships/zod"})");
  }
}

TEST(StdoutWatch, AShipRemovedMeanwhileStillGetsItsEventsAndNoRecordReturns) {
  Watched w(false);
  // With no record to change, the azimuth line is logged without an announcement, whereas the
  // web-live line still announces the address and starts its work.
  const Story story = w.stdout_lines({"http: web interface live on http://localhost:8080",
                                      "mdns: zod registered on all interfaces"},
                                     true);
  EXPECT_EQ(story, (Story{"http: web interface live on http://localhost:8080",
                          "[zorvek] Ship URL http://localhost:8080", kReady8080, kRefresher,
                          "mdns: zod registered on all interfaces",
                          R"(ship-exited {"pier_path":"/ships/zod"})"}));
  EXPECT_TRUE(w.state_->ship_records.lock()->empty());
}

TEST(StderrWatch, PassesLinesOnAndTakesTheVersion) {
  // The text is 126 bytes, too long for an ordinary version line, so only the "vere:" form can
  // give its version.
  const std::string vere = "vere: urbit 3.2 " + std::string(110, 'x');
  ASSERT_GE(vere.size(), 100u);
  struct Case {
    const char* what;
    std::string stored_before;
    std::vector<std::string> lines;
    std::string version;
  } cases[] = {
      {"a version line replaces what standard output stored",
       "3.0",
       {"urbit 3.1", "urbit 3.5"},
       "3.1"},
      {"a long vere line fills an empty version", "", {vere, "urbit 3.5"}, "3.2"},
      {"a long vere line leaves a stored version and the flag clear",
       "3.0",
       {vere, "urbit 3.5"},
       "3.5"},
      {"a vere line without urbit gives nothing", "", {"vere: 3.2"}, ""},
  };
  // An ordinary version line replaces the stored version and settles it for the run. A long vere
  // line only fills an empty one: with 3.0 stored it changes nothing and leaves the flag clear, so
  // the next line can still bring 3.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Watched w;
    w.state_->ship_records.lock()->front().runtime_version = c.stored_before;
    Story expected;
    for (const auto& line : c.lines) expected.push_back("[stderr] " + line);
    EXPECT_EQ(w.stderr_lines(c.lines), expected);
    EXPECT_EQ(w.record().runtime_version, c.version);
  }
}

}  // namespace
}  // namespace zorvek::ships

// `start_ship` against the stand-in runtime: the command lines, the record, the registries, the
// three threads, and what the watchers make of a real run's output.
#include <gtest/gtest.h>

#include <chrono>

#include "ships/line_reader.hpp"
#include "ships/start.hpp"
#include "state/ships_file.hpp"
#include "tests/ships/harbour.hpp"

namespace zorvek::ships {
namespace {

using testing::Harbour;
using Story = std::vector<std::string>;
namespace fs = std::filesystem;

std::vector<std::string> argv_of(const nlohmann::ordered_json& start) {
  return start["argv"].get<std::vector<std::string>>();
}

// Counts across the whole harbour, whichever pier an event names, so a test with two ships can use
// it to show that just one of them ended.
std::size_t count_named(Harbour& h, const std::string& name) {
  return h.sink().events_named(name).size();
}

TEST(StartShip, ANewCometBootsInThePierFolderAndReportsInOrder) {
  Harbour h("comet");
  const std::string pier = h.pier("zod-comet");
  ASSERT_TRUE(
      start_ship(h.runtime(), h.ships(), "zod-comet", std::string("33"), h.app(), h.state()));

  // Right after the start: booting, registered, the loom only stored.
  auto ship = h.record(pier);
  EXPECT_EQ(ship.name, "zod-comet");
  EXPECT_EQ(ship.pier_path, pier);
  EXPECT_EQ(ship.binary_path, h.runtime());
  EXPECT_EQ(ship.loom_size, "33");
  // Asserted rather than expected because the pid is dereferenced further down, when it is
  // compared with the one the runtime reports.
  ASSERT_TRUE(ship.pid);
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(h.state().stdin_channels.lock()->size(), 1u);
  // The file is read back before the test waits for any output, so it shows that the record is on
  // disk by the time the start has returned.
  const auto saved =
      state::parse_ships_file(testing::read_file(h.state().data_dir / state::kShipsFileName));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  EXPECT_EQ((*saved)[0].status, "booting");

  // The prompt is the last entry of the expected story. Waiting for it first means the full
  // comparison below does not race with lines still on their way.
  ASSERT_TRUE(h.wait_for(pier, "~zod-comet:dojo> ")) << ::testing::PrintToString(h.story(pier));
  const auto starts = fake_urbit::records_of(h.record_file(), "start");
  ASSERT_EQ(starts.size(), 1u);
  // `-c` gets the bare name, not a path, so the boot lands in the right place only together with
  // the working folder checked next. A loom of 33 was given, yet no `--loom` appears for a new
  // comet.
  EXPECT_EQ(argv_of(starts[0]), (std::vector<std::string>{h.runtime(), "-c", "zod-comet", "-t"}));
  EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), fs::path(h.ships()));
  EXPECT_EQ(starts[0]["pid"], *ship.pid);

  // The record is fetched again because the earlier copy dates from before the boot and has no
  // ports in it. Both ports vary from run to run, so the expected lines are built from what the
  // record holds now.
  ship = h.record(pier);
  ASSERT_TRUE(ship.conn_port);
  ASSERT_TRUE(ship.loopback_port);
  const std::string conn = *ship.conn_port;
  const std::string lens = std::to_string(*ship.loopback_port);
  // Terminal lines and other events share one list, the events written as their name followed by
  // the JSON payload. This fixes the order: a runtime line comes first, then the program's own
  // line about it, then the event. The loopback line has no such follow-up.
  EXPECT_EQ(h.story(pier), (Story{
                               "urbit 3.1",
                               "ames: live on 31337",
                               "conn: listening on " + conn,
                               "[zorvek] Connection endpoint: " + conn,
                               "http: web interface live on http://localhost:8080",
                               "[zorvek] Ship URL http://localhost:8080",
                               R"(ship-ready {"pier_path":)" + state::Json(pier).dump() +
                                   R"(,"port":8080,"url":"http://localhost:8080"})",
                               "http: loopback live on http://localhost:" + lens,
                               "pier (1234): live",
                               "~zod-comet:dojo> ",
                           }));
  EXPECT_EQ(ship.status, "running");
  EXPECT_EQ(ship.url, "http://localhost:8080");
  EXPECT_EQ(ship.runtime_version, "3.1");
  EXPECT_TRUE(fs::exists(fs::path(pier) / ".urb")) << "the runtime made the pier";

  // Nothing the program sent carries the runtime's command line or the ship's code.
  for (const auto& event : h.sink().events()) {
    // The payload is searched as dumped JSON, so a leak in any field of the event would be found,
    // not just one in the log line.
    const std::string text = event.payload.dump();
    EXPECT_EQ(text.find("-c zod-comet"), std::string::npos) << text;
    EXPECT_EQ(text.find("lidlut-tabwed"), std::string::npos) << text;
  }
}

TEST(StartShip, AnExistingPierRunsItsOwnCopyAndKeepsWhatTheRecordKnew) {
  // Each field gets a value that a fresh start would not produce by chance. After the start, a
  // field that was kept can thus be told from one that was reset.
  state::ShipInfo known;
  known.name = "zod";
  known.nickname = "Home";
  known.azimuth_name = "~zod";
  known.ship_icon = "/icons/boat.svg";
  known.access_code = "lidlut-tabwed";
  known.status = "stopped";
  known.binary_path = "/old/urbit";
  known.url = "http://localhost:1";
  known.loopback_port = 1;
  known.conn_port = "/old/conn.sock";
  known.runtime_version = "2.0";
  known.zuse_version = "412";
  known.pier_size_bytes = 99;
  // " 34 " shows that blanks around the size are trimmed before it is used and stored. "none" and
  // no value at all both lead to a command line without `--loom` and to an empty stored size.
  struct Case {
    std::optional<std::string> loom;
    std::vector<std::string> args;
    std::optional<std::string> stored;
  } cases[] = {
      {" 34 ", {"--loom", "34", "-t"}, "34"},
      {"none", {"-t"}, std::nullopt},
      {std::nullopt, {"-t"}, std::nullopt},
  };
  // Numbers the harbours, so each case gets a name of its own.
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loom.value_or("(no value)"));
    Harbour h("existing-" + std::to_string(++run));
    known.pier_path = h.pier("zod");
    h.state().ship_records.lock()->push_back(known);
    // Installing the copy must come before the start: the copy's presence is what makes the start
    // run it instead of the shared runtime. The script goes into the same folder, beside the
    // executable that will run.
    const auto copy = fake_urbit::install(known.pier_path, fake_urbit::pier_copy_name());
    h.script(known.pier_path, "wait\n");
    ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", c.loom, h.app(), h.state()));
    ASSERT_TRUE(testing::eventually(
        [&] { return !fake_urbit::records_of(h.record_file(), "start").empty(); },
        std::chrono::seconds(20)));
    const auto start = fake_urbit::records_of(h.record_file(), "start").at(0);
    // For " 34 " this gives the copy's path, then `--loom 34 -t`. The pier is not named, since the
    // copy already lies inside it.
    auto expected_argv = c.args;
    expected_argv.insert(expected_argv.begin(), base::path_to_utf8(copy));
    EXPECT_EQ(argv_of(start), expected_argv);
    // A comet boot runs in the ships folder; a known pier does not depend on the folder, so the
    // child stays where the program is.
    EXPECT_EQ(fs::path(start["cwd"].get<std::string>()), fs::current_path())
        << "the program's own working folder";

    // Starting from the whole old record and changing only the fields listed here makes the
    // comparison below strict. For example, `binary_path` must still be "/old/urbit" although
    // another runtime was passed, and the version stays "2.0" because the script prints none.
    auto expected = known;
    expected.status = "booting";
    expected.url = "";
    expected.loopback_port.reset();
    expected.conn_port.reset();
    expected.loom_size = c.stored;
    // The pid cannot be predicted, so it is taken from the record itself; the next check makes
    // sure there is one.
    expected.pid = h.record(known.pier_path).pid;
    EXPECT_TRUE(expected.pid);
    // The start measures the pier again: its own runtime copy is in it now.
    expected.pier_size_bytes = h.record(known.pier_path).pier_size_bytes;
    EXPECT_NE(expected.pier_size_bytes, 99u);
    EXPECT_EQ(h.record(known.pier_path), expected);
    // The start updates the record found under the pier's path; a second one beside it would show
    // here.
    EXPECT_EQ(h.state().ship_records.lock()->size(), 1u);
  }
}

TEST(StartShip, AnExistingPierWithoutItsOwnCopyIsHandedToTheRuntime) {
  Harbour h("no-copy");
  const std::string pier = h.pier("nec");
  // The empty folder alone is enough for the pier to count as existing, so the start uses `-t`
  // with a path and not `-c` with a name.
  fs::create_directories(pier);
  h.script(fs::path(h.runtime()).parent_path(), "wait\n");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "nec", std::string("31"), h.app(), h.state()));
  ASSERT_TRUE(
      testing::eventually([&] { return !fake_urbit::records_of(h.record_file(), "start").empty(); },
                          std::chrono::seconds(20)));
  const auto start = fake_urbit::records_of(h.record_file(), "start").at(0);
  // Without a copy inside the pier nothing else tells the shared runtime which pier to run, so the
  // full path comes last.
  EXPECT_EQ(argv_of(start), (std::vector<std::string>{h.runtime(), "--loom", "31", "-t", pier}));
  EXPECT_EQ(fs::path(start["pier"].get<std::string>()), fs::path(pier));
  EXPECT_EQ(h.record(pier).name, "nec");
}

// Some cases are refused by checking the arguments, others fail only at the launch. Both kinds
// must leave the records, the two registries and the disk as they were.
TEST(StartShip, AFailedStartChangesNothing) {
  struct Case {
    const char* what;
    std::string runtime;  // empty: the harbour's
    std::string folder;   // empty: the harbour's
    std::string name;
    std::optional<std::string> loom;
    // Only the beginning is compared, because a launch failure goes on with the system's own
    // message, which differs between platforms.
    std::string error_start;
  } cases[] = {
      {"a runtime that does not exist", "/nowhere/urbit", "", "zod", std::nullopt,
       "Failed to launch urbit: "},
      {"a pier folder that does not exist", "", "/nowhere/ships", "zod", std::nullopt,
       "Failed to launch urbit: "},
      {"a loom size out of range", "", "", "zod", "35", "Invalid loom size: 35"},
      {"a name that leaves the folder", "", "", "../zod", std::nullopt,
       "Invalid ship name: ../zod"},
      {"a name that is the folder itself", "", "", "..", std::nullopt, "Invalid ship name: .."},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Harbour h("failed-" + std::to_string(++run));
    // An empty runtime or folder in the table falls back to the harbour's working one, so each
    // case has a single reason to fail.
    auto started =
        start_ship(c.runtime.empty() ? h.runtime() : c.runtime,
                   c.folder.empty() ? h.ships() : c.folder, c.name, c.loom, h.app(), h.state());
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().starts_with(c.error_start)) << started.error();
    EXPECT_TRUE(h.state().ship_records.lock()->empty());
    EXPECT_TRUE(h.state().running_ships.lock()->empty());
    EXPECT_TRUE(h.state().stdin_channels.lock()->empty());
    EXPECT_FALSE(fs::exists(h.state().data_dir / state::kShipsFileName));
    // Joined to the ships folder, "../zod" would resolve to a sibling of that folder, which is the
    // path looked at here.
    EXPECT_FALSE(fs::exists(fs::path(h.ships()).parent_path() / "zod")) << "nothing outside";
  }
}

TEST(StartShip, AShipIsStartedOnceUntilItIsUnregistered) {
  Harbour h("twice");
  // The runtime reports its web address and then ends by itself, which gives the later checks an
  // address to see cleared.
  h.script(fs::path(h.runtime()).parent_path(), "web\nexit 0\n");
  const std::string pier = h.pier("zod");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  auto again = start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "zod is already running");

  // A runtime that ended by itself still counts as running: its entry stays.
  const std::string exited = R"(ship-exited {"pier_path":)" + state::Json(pier).dump() + "}";
  // The checks after this read the record without waiting, so they rely on it being updated before
  // the exit event is sent.
  ASSERT_TRUE(h.wait_for(pier, exited));
  again = start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "zod is already running");
  // `start_ship` was called three times, but the two refused calls launched nothing.
  EXPECT_EQ(fake_urbit::records_of(h.record_file(), "start").size(), 1u);

  // End of output: stopped, no pid, no address or ports; the entries stay.
  const auto ship = h.record(pier);
  EXPECT_EQ(ship.status, "stopped");
  EXPECT_EQ(ship.pid, std::nullopt);
  EXPECT_EQ(ship.url, "");
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(h.state().stdin_channels.lock()->size(), 1u);
  // The exit event closes the story: no line or report of that run may follow it.
  EXPECT_EQ(h.story(pier).back(), exited);
}

// The texts are sent without a line feed, and the thread that writes to the runtime's input has to
// add it.
TEST(StartShip, DojoLinesReachTheRuntimeInOrderEachWithOneLineFeed) {
  Harbour h("dojo");
  h.script(fs::path(h.runtime()).parent_path(), "wait\n");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  {
    // The inner block releases the lock before the wait begins, so the registry is not held while
    // other threads work.
    auto channels = h.state().stdin_channels.lock();
    ASSERT_EQ(channels->size(), 1u);
    for (std::string text : {"a", "b", "|pack", "(add 2 2)"}) {
      EXPECT_TRUE(channels->front().sender.send(text));
    }
  }
  // With a line feed missing, "a" and "b" would arrive as "ab", the count would stay below 4 and
  // the wait would time out.
  ASSERT_TRUE(
      testing::eventually([&] { return h.stdin_lines().size() == 4; }, std::chrono::seconds(20)));
  EXPECT_EQ(h.stdin_lines(), (std::vector<std::string>{"a", "b", "|pack", "(add 2 2)"}));
}

TEST(StartShip, TwoShipsRunSideBySideAndOneKilledFromOutsideEndsAlone) {
  Harbour h("two");
  h.script(fs::path(h.runtime()).parent_path(), "web\nwait\n");
  const std::string zod = h.pier("zod"), nec = h.pier("nec");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "nec", std::nullopt, h.app(), h.state()));
  // Both ships report port 8080, so only the pier path tells their events apart. Dumping the path
  // as JSON adds the quotes and escapes, which matters for backslashes in Windows paths.
  const auto ready = [](const std::string& pier) {
    return R"(ship-ready {"pier_path":)" + state::Json(pier).dump() +
           R"(,"port":8080,"url":"http://localhost:8080"})";
  };
  ASSERT_TRUE(h.wait_for(zod, ready(zod)));
  ASSERT_TRUE(h.wait_for(nec, ready(nec)));

  // Killed behind the program's back: its entry stays, only the process ends.
  {
    // The kill goes straight to the child held by the registry and not through a stop, so nothing
    // removes the entry. The first entry is zod's because zod was started first. The lock is
    // released before the wait for the exit.
    auto running = h.state().running_ships.lock();
    ASSERT_EQ(running->front().pier_path, zod);
    ASSERT_TRUE(running->front().child->kill());
  }
  const std::string exited = R"(ship-exited {"pier_path":)" + state::Json(zod).dump() + "}";
  ASSERT_TRUE(h.wait_for(zod, exited));
  EXPECT_EQ(h.record(zod).status, "stopped");

  // The other ship runs on and still reads its dojo.
  EXPECT_EQ(h.record(nec).status, "running");
  // The count covers both ships, so 1 means that nec has not ended along with zod.
  EXPECT_EQ(count_named(h, "ship-exited"), 1u);
  {
    auto channels = h.state().stdin_channels.lock();
    for (const auto& channel : *channels) {
      // The channel is looked up by pier path because the registry holds one for each started ship
      // and zod's is not removed when its runtime ends.
      if (channel.pier_path == nec) {
        EXPECT_TRUE(channel.sender.send("still here"));
      }
    }
  }
  ASSERT_TRUE(
      testing::eventually([&] { return h.stdin_lines().size() == 1; }, std::chrono::seconds(20)));
  EXPECT_EQ(h.stdin_lines(), (std::vector<std::string>{"still here"}));
}

TEST(StartShip, OutputThatIsNotUtf8IsDroppedLineByLineOnBothStreams) {
  Harbour h("bad-bytes");
  // The bytes FF and FE never occur in UTF-8, and C3 opens a two-byte character that is left
  // unfinished. Each stream has a thread of its own, so without the pauses the lines of standard
  // output and standard error could arrive in either order.
  h.script(fs::path(h.runtime()).parent_path(),
           "print before\nprint \\xFF\\xFEbad\nsleep 200\neprint \\xC3\neprint err after\n"
           "sleep 200\nprint after\nweb\nwait\n");
  const std::string pier = h.pier("zod");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  // This line results from `web`, which the script runs after all the bad bytes, so by now they
  // have been dealt with.
  ASSERT_TRUE(h.wait_for(pier, "[zorvek] Ship URL http://localhost:8080"));
  const auto story = h.story(pier);
  // Six lines were written before `web` at most five of which could be text; the two bad ones
  // leave no entry, not even an empty one. What `web` adds comes after these three and is not
  // compared.
  EXPECT_EQ(std::vector<std::string>(story.begin(), story.begin() + 3),
            (Story{"before", "[stderr] err after", "after"}));
  EXPECT_EQ(count_named(h, "ship-exited"), 0u) << "a bad byte does not end the watching";
  EXPECT_EQ(h.record(pier).status, "running");
  EXPECT_TRUE(h.record(pier).pid);
}

// A runtime that writes a 10 MiB line, names itself with a 10 MiB name (and with one just too
// long to be a name), and floods 10 MiB without any line feed: its terminal gets it all in pieces
// of at most 64 KiB, and only the plausible name is stored and sent.
TEST(StartShip, HugeOutputComesInBoundedPiecesAndOnlyAPlausibleNameIsStored) {
  // 10 << 20 is 10,485,760 bytes, which makes at least 160 pieces of 64 KiB.
  constexpr std::size_t kTen = 10u << 20;
  Harbour h("huge-output");
  // The printed "end of names" is a marker: it separates the pieces of the overlong names from
  // those of the raw flood, which could not be told apart otherwise.
  h.script(fs::path(h.runtime()).parent_path(),
           "long " + std::to_string(kTen) + "\nmdns-long " + std::to_string(kTen) +
               "\nmdns-long 64\nmdns zod\nprint end of names\nflood-raw " + std::to_string(kTen) +
               "\nexit 0\n");
  const std::string pier = h.pier("zod");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  // The exit event comes after the end of the output, so the log is complete once it is there. The
  // longer limit allows for the amount of data.
  ASSERT_TRUE(testing::eventually([&] { return count_named(h, "ship-exited") == 1; },
                                  std::chrono::seconds(60)));
  std::vector<std::string> lines;
  for (const auto& event : h.sink().events_named("ship-log")) {
    const std::string line = event.payload.value("line", "");
    EXPECT_LE(line.size(), kMaxLineBytes) << "one line of " << line.size() << " bytes";
    lines.push_back(line);
  }
  // The long line and the unended output, each put together from its pieces.
  std::size_t at = 0;
  std::string joined;
  // Stops at the first name line and skips lines opening with a bracket, which are the program's
  // own or from standard error. The long line is made of "x" alone, so no piece of it can match
  // either prefix. Equality with the full string then proves that no byte was lost or sent twice
  // at a cut.
  for (; at < lines.size() && !lines[at].starts_with("mdns: "); ++at) {
    if (!lines[at].starts_with("[")) joined += lines[at];
  }
  EXPECT_EQ(joined, std::string(kTen, 'x'));
  const auto names_end = std::find(lines.begin(), lines.end(), "end of names");
  // Must hold before the next loop, which starts one past the marker and would otherwise step
  // beyond the end of the list.
  ASSERT_NE(names_end, lines.end());
  joined.clear();
  for (auto it = names_end + 1; it != lines.end() && !it->starts_with("[zorvek]"); ++it)
    joined += *it;
  EXPECT_EQ(joined, std::string(kTen, 'x'));

  EXPECT_EQ(h.record(pier).azimuth_name, "~zod");
  const auto named = h.sink().events_named("ship-azimuth-name");
  // Of the names announced, the overlong ones leave no event behind; only "zod" does, and it is
  // stored with a "~" in front.
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].payload.value("azimuth_name", ""), "~zod");
  EXPECT_LT(fs::file_size(h.state().data_dir / state::kShipsFileName), 64u * 1024)
      << "nothing of the floods reached the ships file";
}

TEST(StartShip, TheVersionComesFromStandardOutputThenStandardError) {
  Harbour h("version");
  // The pause lets 3.1 be stored before the other two appear. Those two come on different streams
  // with no pause between them, so their order is open.
  h.script(fs::path(h.runtime()).parent_path(),
           "version 3.1\nsleep 300\neprint urbit 3.2\nprint urbit 3.3\nwait\n");
  const std::string pier = h.pier("zod");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  // Both lines are awaited before the record is checked. Whichever is read first, 3.2 has to
  // stand: standard error replaces the 3.1 from standard output, and the later 3.3 does not take
  // its place.
  ASSERT_TRUE(h.wait_for(pier, "urbit 3.3"));
  ASSERT_TRUE(h.wait_for(pier, "[stderr] urbit 3.2"));
  // Polled because a line may be visible in the story before the version from it has reached the
  // record.
  EXPECT_TRUE(testing::eventually([&] { return h.record(pier).runtime_version == "3.2"; }));
}

TEST(StartShip, ReportLinesInAnotherOrderAndWithoutPorts) {
  Harbour h("sequence");
  // The second loopback line has no number after the colon, so the port last announced is unknown
  // although 12345 was seen before. `conn` comes last here, whereas the default run prints it near
  // the start.
  h.script(fs::path(h.runtime()).parent_path(),
           "print http: loopback live on http://localhost:12345\n"
           "print http: loopback live on http://localhost:\n"
           "mdns zod\n"
           "web 8081\n"
           "pier-live\n"
           "conn\n"
           "wait\n");
  const std::string pier = h.pier("zod");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), "zod", std::nullopt, h.app(), h.state()));
  ASSERT_TRUE(h.wait_for(pier, "pier (1234): live"));
  // The endpoint's path is known only from the record, and `conn` runs after `pier-live`, so the
  // line awaited above does not guarantee that it is stored yet.
  ASSERT_TRUE(testing::eventually([&] { return h.record(pier).conn_port.has_value(); },
                                  std::chrono::seconds(20)));
  const std::string conn = *h.record(pier).conn_port;
  ASSERT_TRUE(h.wait_for(pier, "[zorvek] Connection endpoint: " + conn));
  const std::string json_pier = state::Json(pier).dump();
  // The warning appears right after the pier is live, when the port is needed. In the default run
  // a port is known at that moment and no warning is given.
  EXPECT_EQ(h.story(pier),
            (Story{
                "http: loopback live on http://localhost:12345",
                "http: loopback live on http://localhost:",
                "mdns: zod registered on all interfaces",
                "[zorvek] Azimuth name ~zod",
                R"(ship-azimuth-name {"pier_path":)" + json_pier + R"(,"azimuth_name":"~zod"})",
                "http: web interface live on http://localhost:8081",
                "[zorvek] Ship URL http://localhost:8081",
                R"(ship-ready {"pier_path":)" + json_pier +
                    R"(,"port":8081,"url":"http://localhost:8081"})",
                "pier (1234): live",
                "[zorvek] Warning: loopback port unknown, falling back to 12321",
                "conn: listening on " + conn,
                "[zorvek] Connection endpoint: " + conn,
            }));
  // The fallback to 12321 is only told on the terminal; neither it nor the line without a number
  // overwrites the stored 12345.
  EXPECT_EQ(h.record(pier).loopback_port, 12345) << "the record keeps the last port it was given";
  EXPECT_EQ(h.record(pier).azimuth_name, "~zod");
}

}  // namespace
}  // namespace zorvek::ships

// Stopping and restarting ships against the stand-in runtime: the escalation's lines and steps,
// what a stop leaves behind, and the loom rule of a restart. The program's waits go through a
// test clock: one on which they cost nothing where the ship never exits, and one that shortens
// them where the ship must be given a moment to go.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "channels/click.hpp"
#include "platform/clock.hpp"
#include "platform/process_alive.hpp"
#include "ships/restart.hpp"
#include "ships/start.hpp"
#include "ships/stop.hpp"
#include "tests/ships/harbour.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/stub_child.hpp"

namespace zorvek::ships {
namespace {

using testing::Harbour;
using testing::ScopedClock;
using Story = std::vector<std::string>;
namespace fs = std::filesystem;

// The waits of a ship that never goes: no real time at all.
std::shared_ptr<platform::Clock> free_waits() {
  return std::make_shared<platform::ManualClock>();
}
// The waits of a ship that does go: a fifth as long, so the 20 polls give it 2 s, however
// loaded the machine, and a ship that goes at once costs one poll of 100 ms at most.
std::shared_ptr<platform::Clock> short_waits() {
  return std::make_shared<platform::FastClock>(5);
}

// A clock whose sleeps take a tenth of their time, and which tells each thread the time it would
// have lived through on the real clock: real time plus what its own sleeps saved. The threads of
// the runtime's watchers and fetchers sleep too; only the measuring thread's sleeps count for it.
class LivedClock : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() override {
    return std::chrono::system_clock::now() + saved_;
  }
  std::chrono::steady_clock::time_point steady_now() override {
    return std::chrono::steady_clock::now() + saved_;
  }
  void sleep_for(std::chrono::nanoseconds duration) override {
    std::this_thread::sleep_for(duration / 10);
    saved_ += duration - duration / 10;
  }

 private:
  static thread_local std::chrono::nanoseconds saved_;
};
thread_local std::chrono::nanoseconds LivedClock::saved_{0};

// The program's own lines in the pier's story, without the watcher's reports.
Story zorvek_lines(Harbour& h, const std::string& pier) {
  Story lines;
  for (const auto& entry : h.story(pier)) {
    if (entry.starts_with("[zorvek] ") && !entry.starts_with("[zorvek] Connection endpoint") &&
        !entry.starts_with("[zorvek] Ship URL")) {
      lines.push_back(entry);
    }
  }
  return lines;
}

std::size_t drum_exits(Harbour& h) {
  std::size_t count = 0;
  for (const auto& r : fake_urbit::records_of(h.record_file(), "conn")) {
    if (r.value("kind", "") == "drum-exit") ++count;
  }
  return count;
}

void expect_stopped(Harbour& h, const std::string& pier) {
  const auto ship = h.record(pier);
  EXPECT_EQ(ship.status, "stopped");
  EXPECT_FALSE(ship.pid);
  EXPECT_EQ(ship.url, "");
  EXPECT_FALSE(ship.loopback_port);
  EXPECT_FALSE(ship.conn_port);
  EXPECT_TRUE(h.state().running_ships.lock()->empty());
  EXPECT_TRUE(h.state().stdin_channels.lock()->empty());
}

// Starts the comet `name` running `script` and waits (real time) until its story holds `until`.
std::string boot(Harbour& h, const std::string& name, const std::string& script,
                 const std::string& until) {
  h.script(fs::path(h.runtime()).parent_path(), script);
  const std::string pier = h.pier(name);
  EXPECT_TRUE(start_ship(h.runtime(), h.ships(), name, std::nullopt, h.app(), h.state()));
  EXPECT_TRUE(h.wait_for(pier, until)) << ::testing::PrintToString(h.story(pier));
  return pier;
}

// Starts the comet `name`, whose runtime ends by itself, and waits until its output has ended.
std::string boot_one_that_ends(Harbour& h, const std::string& name) {
  const std::string pier = boot(h, name, "version\nexit 0\n", "urbit 3.1");
  EXPECT_TRUE(testing::eventually([&] { return !h.record(pier).pid.has_value(); },
                                  std::chrono::seconds(20)));
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u) << "the entry outlives the runtime";
  return pier;
}

std::string conn_line(Harbour& h, const std::string& pier) {
  EXPECT_TRUE(testing::eventually([&] { return h.record(pier).conn_port.has_value(); },
                                  std::chrono::seconds(20)));
  return "[zorvek] Connection endpoint: " + h.record(pier).conn_port.value_or("?");
}

const std::string kNoConn =
    "[zorvek] Shutdown using jam failed: Conn pipe is not available for this ship yet; trying "
    "click";

TEST(StopShip, AShipThatHeedsTheJamStopsWithTwoLinesAndNoClick) {
  ScopedClock clock(short_waits());
  Harbour h("stop-jam", {}, true);
  const std::string pier = boot(h, "zod-stop-jam", "version\nconn\nweb\nwait\n", "urbit 3.1");
  (void)conn_line(h, pier);
  ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  EXPECT_EQ(zorvek_lines(h, pier),
            (Story{"[zorvek] Sent shutdown using jam", "[zorvek] Ship exited after jam shutdown"}));
  EXPECT_EQ(drum_exits(h), 1u) << "the click script never ran";
  expect_stopped(h, pier);
  EXPECT_TRUE(h.wait_for(pier, "ship-exited {\"pier_path\":" + state::Json(pier).dump() + "}"));
}

TEST(StopShip, AShipThatIgnoresJamAndClickIsKilledWithWhatItStarted) {
  if (channels::click_script_name() == "winclick.ps1") {
    GTEST_SKIP() << "the click script runs through PowerShell, which does not run here";
  }
  ScopedClock clock(free_waits());
  Harbour h("stop-ignore", {}, true);
  const std::string pier = boot(
      h, "zod-stop-ignore", "set shutdown ignore\nspawn-child\nversion\nconn\nwait\n", "urbit 3.1");
  (void)conn_line(h, pier);
  ASSERT_TRUE(
      testing::eventually([&] { return !fake_urbit::records_of(h.record_file(), "child").empty(); },
                          std::chrono::seconds(10)));
  const auto grandchild =
      fake_urbit::records_of(h.record_file(), "child")[0]["child"].get<std::uint32_t>();
  const auto pid = *h.record(pier).pid;
  ASSERT_TRUE(platform::is_process_alive(grandchild));

  ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  EXPECT_EQ(zorvek_lines(h, pier),
            (Story{"[zorvek] Sent shutdown using jam",
                   "[zorvek] Ship still running after jam shutdown; trying click",
                   "[zorvek] Sent shutdown using click",
                   "[zorvek] Force-killed ship process PID " + std::to_string(pid)}));
  EXPECT_EQ(drum_exits(h), 2u) << "once over the pipe, once through the click script";
  EXPECT_TRUE(testing::eventually([&] { return !platform::is_process_alive(grandchild); }))
      << "what the runtime started goes with it";
  EXPECT_FALSE(platform::is_process_alive(pid));
  expect_stopped(h, pier);
}

// The jam step and the click step each failing in their own way; the kill ends it either way.
TEST(StopShip, AFailedJamOrClickStepIsToldAndTheEscalationGoesOn) {
  struct Case {
    std::string name;
    std::string script;
    std::string first_line;  // empty: the jam was sent, the ship ignored it
  };
  const Case cases[] = {
      {"zod-no-conn", "set shutdown ignore\nversion\nwait\n", kNoConn},
      {"zod-no-click", "set shutdown ignore\nversion\nconn\nwait\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedClock clock(free_waits());
    Harbour h(c.name);  // no click script to be found
    const std::string pier = boot(h, c.name, c.script, "urbit 3.1");
    if (c.first_line.empty()) (void)conn_line(h, pier);
    const auto pid = *h.record(pier).pid;
    ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
    const Story lines = zorvek_lines(h, pier);
    Story expected_start;
    if (c.first_line.empty()) {
      expected_start = {"[zorvek] Sent shutdown using jam",
                        "[zorvek] Ship still running after jam shutdown; trying click"};
    } else {
      expected_start = {c.first_line};
    }
    ASSERT_EQ(lines.size(), expected_start.size() + 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(Story(lines.begin(), lines.begin() + static_cast<long>(expected_start.size())),
              expected_start);
    const std::string& click = lines[expected_start.size()];
    EXPECT_TRUE(click.starts_with("[zorvek] Shutdown using click failed: click binary '" +
                                  std::string(channels::click_script_name()) +
                                  "' not found. Tried paths: ["))
        << click;
    EXPECT_TRUE(click.ends_with("]; falling back to PID kill")) << click;
    EXPECT_EQ(lines.back(), "[zorvek] Force-killed ship process PID " + std::to_string(pid));
    EXPECT_TRUE(testing::eventually([&] { return !platform::is_process_alive(pid); }));
    expect_stopped(h, pier);
  }
}

// However the runtime meets the exit requests, a stop ends within 40 s: two waits of 10 s, two
// requests of at most 8 s each and the kills. A request that was written counts as sent, and a
// click script still running too, so the escalation waits for the ship each time before it kills.
TEST(StopShip, EndsWithinFortySecondsWhateverTheRuntimeDoes) {
  if (channels::click_script_name() == "winclick.ps1") {
    GTEST_SKIP() << "the click script runs through PowerShell, which does not run here";
  }
  struct Case {
    std::string name;
    std::string script;
    bool forks;
  };
  const Case cases[] = {
      {"zod-ignores", "set shutdown ignore\nversion\nconn\nwait\n", false},
      {"zod-silent", "set shutdown hang\nversion\nconn\nwait\n", false},
      {"zod-forks", "version\nconn\nfork-exit\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lived = std::make_shared<LivedClock>();
    ScopedClock clock(lived);
    Harbour h(c.name, {}, true);
    const std::string pier = boot(h, c.name, c.script, "urbit 3.1");
    (void)conn_line(h, pier);
    const auto pid = *h.record(pier).pid;
    std::uint32_t holder = pid;
    if (c.forks) {
      // The copy has the lock file and the socket once it says so.
      ASSERT_TRUE(testing::eventually(
          [&] { return !fake_urbit::records_of(h.record_file(), "took-over").empty(); },
          std::chrono::seconds(20)));
      holder = fake_urbit::records_of(h.record_file(), "forked")[0]["child"].get<std::uint32_t>();
      ASSERT_TRUE(platform::is_process_alive(holder));
    }

    const auto started = lived->steady_now();
    ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
    const auto took = lived->steady_now() - started;
    ::testing::Test::RecordProperty(
        c.name + "_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LE(took, std::chrono::seconds(40))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    Story expected{"[zorvek] Sent shutdown using jam",
                   "[zorvek] Ship still running after jam shutdown; trying click",
                   "[zorvek] Sent shutdown using click",
                   "[zorvek] Force-killed ship process PID " + std::to_string(pid)};
    if (c.forks) {
      expected.push_back("[zorvek] Force-killed runtime process PID " + std::to_string(holder) +
                         " still holding the pier");
    }
    EXPECT_EQ(zorvek_lines(h, pier), expected);
    EXPECT_TRUE(testing::eventually([&] { return !platform::is_process_alive(holder); }))
        << "the process that held the pier is gone";
    expect_stopped(h, pier);
    EXPECT_TRUE(h.wait_for(pier, "ship-exited {\"pier_path\":" + state::Json(pier).dump() + "}"))
        << "the output ended with the last process that held it";
  }
}

// A click script that fails tells why on one line of the ship's terminal, whatever it printed.
TEST(StopShip, AFailedClickIsToldOnOneLine) {
  if (channels::click_script_name() == "winclick.ps1") {
    GTEST_SKIP() << "the click script runs through PowerShell, which does not run here";
  }
  ScopedClock clock(free_waits());
  Harbour h("stop-click-fails", {}, true);
  const std::string pier =
      boot(h, "zod-click-fails", "set shutdown ignore\nversion\nwait\n", "urbit 3.1");
  ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  const Story lines = zorvek_lines(h, pier);
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], kNoConn);
  EXPECT_TRUE(lines[1].starts_with("[zorvek] Shutdown using click failed: click failed: "))
      << lines[1];
  EXPECT_TRUE(lines[1].ends_with("; falling back to PID kill")) << lines[1];
  EXPECT_EQ(lines[1].find_first_of("\r\n"), std::string::npos) << lines[1];
  expect_stopped(h, pier);
}

TEST(StopShip, AShipThatEndedByItselfIsCleanedUpWithoutAPid) {
  ScopedClock clock(free_waits());
  Harbour h("stop-ended");
  const std::string pier = boot_one_that_ends(h, "zod-stop-ended");
  ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  const Story lines = zorvek_lines(h, pier);
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], kNoConn);
  EXPECT_TRUE(lines[1].starts_with("[zorvek] Shutdown using click failed: ")) << lines[1];
  EXPECT_EQ(lines[2], "[zorvek] No PID recorded for final force-kill");
  expect_stopped(h, pier);
}

TEST(StopShip, APierWithoutARecordIsCleanedUpSilently) {
  ScopedClock clock(free_waits());
  Harbour h("stop-unknown");
  const std::string pier = h.pier("nobody");
  auto child = std::make_shared<testing::StubChild>();
  child->ended = true;
  h.state().running_ships.lock()->push_back({pier, child});
  ASSERT_TRUE(stop_ship(pier, h.app(), h.state()));
  EXPECT_TRUE(h.sink().events_named("ship-log").empty());
  EXPECT_TRUE(h.state().running_ships.lock()->empty());
}

// A runtime whose state cannot be asked may still live: forgetting it would let a second boot
// of the pier start beside it.
TEST(StopShip, AChildThatCannotBeAskedStaysRegisteredWithItsRecord) {
  ScopedClock clock(free_waits());
  state::ShipInfo zod;
  zod.name = "zod";
  zod.status = "running";
  Harbour h("stop-uninspectable");
  zod.pier_path = h.pier("zod-uninspectable");
  h.state().ship_records.lock()->push_back(zod);
  auto child = std::make_shared<testing::StubChild>();
  child->poll_error = "Access is denied. (os error 5)";
  h.state().running_ships.lock()->push_back({zod.pier_path, child});
  auto [sender, receiver] = base::make_channel<std::string>();
  h.state().stdin_channels.lock()->push_back({zod.pier_path, std::move(sender)});

  auto stopped = stop_ship(zod.pier_path, h.app(), h.state());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Failed to inspect process state: Access is denied. (os error 5)");
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(h.state().stdin_channels.lock()->size(), 1u);
  EXPECT_EQ(h.record(zod.pier_path).status, "running");
  EXPECT_EQ(child->kills, 0);
}

TEST(ShipStopJam, TheRequestAloneNeitherWaitsNorChangesTheRecord) {
  ScopedClock clock(free_waits());
  Harbour h("stop-jam-only");
  const std::string pier =
      boot(h, "zod-jam-only", "set shutdown drop\nversion\nconn\nwait\n", "urbit 3.1");
  (void)conn_line(h, pier);
  const auto before = h.record(pier);
  ASSERT_TRUE(send_jam_shutdown(pier, h.state())) << "a pipe closed without a reply is sent";
  EXPECT_EQ(h.record(pier).pid, before.pid);
  EXPECT_EQ(h.record(pier).status, before.status);
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(drum_exits(h), 1u);
  EXPECT_TRUE(zorvek_lines(h, pier).empty());

  EXPECT_EQ(send_jam_shutdown(h.pier("nobody"), h.state()).error(),
            "Conn pipe is not available for this ship yet");
  EXPECT_EQ(send_drum_exit_via_conn(std::string(" \t")).error(),
            "Conn pipe is not available for this ship yet");
  const std::string nothing_there = h.pier("nobody") + "-conn";
  auto refused = send_drum_exit_via_conn(nothing_there);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Failed to connect to conn pipe " + nothing_there + ": "))
      << refused.error();
}

std::vector<std::string> last_argv(Harbour& h) {
  const auto starts = fake_urbit::records_of(h.record_file(), "start");
  return starts.empty() ? std::vector<std::string>{}
                        : starts.back()["argv"].get<std::vector<std::string>>();
}

bool starts_reach(Harbour& h, std::size_t count) {
  return testing::eventually(
      [&] { return fake_urbit::records_of(h.record_file(), "start").size() >= count; },
      std::chrono::seconds(20));
}

// Each restart ends a runtime that is running and starts the next on its pier: the program's waits
// for the end are given real time (a kill takes its time on a busy machine), its pauses are not.
TEST(RestartShip, TheLoomIsTheGivenOneTheStoredOneOrNone) {
  ScopedClock clock(short_waits());
  Harbour h("restart-loom");
  const std::string name = "zod-restart-loom";
  const std::string pier = h.pier(name);
  fs::create_directories(pier);  // an existing pier without its own copy
  h.script(fs::path(h.runtime()).parent_path(), "version\nwait\n");
  ASSERT_TRUE(start_ship(h.runtime(), h.ships(), name, std::string("33"), h.app(), h.state()));
  ASSERT_TRUE(starts_reach(h, 1));

  struct Case {
    std::optional<std::string> given;
    std::vector<std::string> loom_args;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {std::nullopt, {"--loom", "33"}, "33"},  // the stored one
      {" 32 ", {"--loom", "32"}, "32"},        // a new one, stored
      {std::nullopt, {"--loom", "32"}, "32"},
      {"none", {}, std::nullopt},  // cleared
      {std::nullopt, {}, std::nullopt},
      {"34", {"--loom", "34"}, "34"},
      {"", {}, std::nullopt},
  };
  std::size_t starts = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.value_or("(none given)"));
    const auto old_pid = *h.record(pier).pid;
    const auto restarted = restart_ship(pier, c.given, h.app(), h.state());
    ASSERT_TRUE(restarted) << restarted.error();
    ASSERT_TRUE(starts_reach(h, ++starts));
    const auto started = fake_urbit::records_of(h.record_file(), "start").back();
    std::vector<std::string> expected{h.runtime()};
    expected.insert(expected.end(), c.loom_args.begin(), c.loom_args.end());
    expected.push_back("-t");
    expected.push_back(pier);
    EXPECT_EQ(started["argv"].get<std::vector<std::string>>(), expected);
    const auto ship = h.record(pier);
    EXPECT_EQ(ship.loom_size, c.stored);
    EXPECT_EQ(ship.status, "booting");
    ASSERT_TRUE(ship.pid);
    EXPECT_EQ(*ship.pid, started["pid"].get<std::uint32_t>()) << "the record names the new runtime";
    // The system may give the old runtime's id to the new one once the old one has ended; a new
    // id means the old one must be seen to end.
    if (*ship.pid != old_pid) {
      EXPECT_TRUE(testing::eventually([&] { return !platform::is_process_alive(old_pid); }));
    }
    EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
    EXPECT_EQ(h.state().stdin_channels.lock()->size(), 1u);
  }
}

TEST(RestartShip, RefusalsLeaveTheRunningShipAlone) {
  ScopedClock clock(free_waits());
  Harbour h("restart-refused");
  const std::string name = "zod-restart-refused";
  const std::string pier = boot(h, name, "version\nwait\n", "urbit 3.1");
  const auto pid = *h.record(pier).pid;

  EXPECT_EQ(restart_ship(pier, std::string("29"), h.app(), h.state()).error(),
            "Invalid loom size: 29");
  EXPECT_EQ(restart_ship(h.pier("nobody"), std::nullopt, h.app(), h.state()).error(),
            "No ship found at that path");
  EXPECT_TRUE(platform::is_process_alive(pid));
  EXPECT_EQ(h.record(pier).pid, pid);
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
  EXPECT_EQ(fake_urbit::records_of(h.record_file(), "start").size(), 1u);
}

// A known pier booted again keeps its record's old name; the restart still starts that pier,
// not a new comet of the old name beside it.
TEST(RestartShip, ARecordNamedOtherwiseRestartsItsOwnPier) {
  ScopedClock clock(free_waits());
  state::ShipInfo known;
  known.name = "old-name";
  known.status = "stopped";
  Harbour h("restart-named");
  known.pier_path = h.pier("zod-restart-named");
  known.binary_path = h.runtime();
  fs::create_directories(known.pier_path);
  h.state().ship_records.lock()->push_back(known);
  h.script(fs::path(h.runtime()).parent_path(), "version\nwait\n");
  ASSERT_TRUE(restart_ship(known.pier_path, std::nullopt, h.app(), h.state()));
  ASSERT_TRUE(starts_reach(h, 1));
  EXPECT_EQ(last_argv(h), (std::vector<std::string>{h.runtime(), "-t", known.pier_path}));
  EXPECT_EQ(h.state().ship_records.lock()->size(), 1u);
  EXPECT_EQ(h.record(known.pier_path).name, "old-name");
  EXPECT_FALSE(fs::exists(h.pier("old-name")));

  // A pier stored with a trailing separator is started again under exactly that text, so the
  // start finds its own record.
  const std::string trailing =
      known.pier_path + "-2" + static_cast<char>(fs::path::preferred_separator);
  fs::create_directories(trailing);
  known.pier_path = trailing;
  h.state().ship_records.lock()->push_back(known);
  ASSERT_TRUE(restart_ship(trailing, std::nullopt, h.app(), h.state()));
  ASSERT_TRUE(starts_reach(h, 2));
  EXPECT_EQ(last_argv(h), (std::vector<std::string>{h.runtime(), "-t", trailing}));
  EXPECT_EQ(h.state().ship_records.lock()->size(), 2u);
  EXPECT_EQ(h.record(trailing).status, state::kStatusBooting);
}

TEST(RestartShip, AShipWhosePierIsGoneIsNotBootedAsANewComet) {
  ScopedClock clock(free_waits());
  state::ShipInfo gone;
  gone.name = "zod-restart-gone";
  gone.status = "stopped";
  Harbour h("restart-gone");
  gone.pier_path = h.pier(gone.name);
  gone.binary_path = h.runtime();
  h.state().ship_records.lock()->push_back(gone);
  EXPECT_EQ(restart_ship(gone.pier_path, std::nullopt, h.app(), h.state()).error(),
            "Pier not found at " + gone.pier_path);
  EXPECT_TRUE(fake_urbit::records_of(h.record_file(), "start").empty());
  EXPECT_FALSE(fs::exists(gone.pier_path));
}

TEST(RestartShip, AShipThatEndedByItselfIsStartedAgain) {
  ScopedClock clock(free_waits());
  Harbour h("restart-ended");
  const std::string pier = boot_one_that_ends(h, "zod-restart-ended");
  h.script(fs::path(h.runtime()).parent_path(), "version\nwait\n");
  ASSERT_TRUE(restart_ship(pier, std::nullopt, h.app(), h.state()));
  EXPECT_EQ(h.record(pier).status, "booting");
  EXPECT_TRUE(h.record(pier).pid);
  EXPECT_TRUE(starts_reach(h, 2));
  EXPECT_EQ(h.state().running_ships.lock()->size(), 1u);
}

}  // namespace
}  // namespace zorvek::ships

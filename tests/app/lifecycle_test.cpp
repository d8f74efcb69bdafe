// The lifecycle commands through the program without its window, against the stand-in runtime:
// a ship asked to exit over its pipe alone, restarted with another loom, stopped in full; and
// the replies of each. The program's waits run five times faster here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

class Lifecycle : public ShipHostTest {
 protected:
  void SetUp() override {
    make_base("lifecycle-commands");
    // The ship is booted by the test itself, so the host starts here without any record written
    // for it.
    start_host("5");
  }

  // The pier's `ship-log` lines, from the `from`th on; without the lens fetchers' lines, which
  // come from threads of their own at no fixed place.
  std::vector<std::string> lines_of(const std::string& pier, std::size_t from = 0) {
    std::vector<std::string> lines;
    for (const auto& event : host().events()) {
      const std::string line = event["payload"].value("line", "");
      if (event.value("event", "") == "ship-log" &&
          event["payload"].value("pier_path", "") == pier && !line.starts_with("[lens] ")) {
        lines.push_back(line);
      }
    }
    // The `min` keeps the erase in range: with 3 lines and `from` 10, all 3 go and the result is
    // empty, while `from` 0 erases nothing.
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(from, lines.size())));
    return lines;
  }

  bool has_line(const std::string& pier, const std::string& prefix) {
    for (const auto& line : lines_of(pier)) {
      if (line.starts_with(prefix)) return true;
    }
    return false;
  }
};

// One pier goes through boot, exit request, restart and full stop. Each step builds on the state
// the one before it left, so the steps cannot be reordered.
TEST_F(Lifecycle, AShipIsAskedToExitRestartedWithAnotherLoomAndStopped) {
  const std::string name = "zod-lifecycle";
  const std::string pier = (ships_ / name).string();
  const auto runtime =
      install_stand_in(base_ / "bin", fake_urbit::runtime_name(), "version\nconn\nweb\nwait\n");
  // Listed before the boot, because a failed ASSERT leaves the test body at once and would skip a
  // later line.
  started_.push_back(pier);
  ASSERT_TRUE(call("boot_comet", {{"binaryPath", runtime.string()},
                                  {"pierDir", ships_.string()},
                                  {"cometName", name}})["ok"]
                  .get<bool>());
  // The web address is announced after the conn endpoint, so once this line is there the exit
  // request below has a pipe to go over.
  ASSERT_TRUE(eventually([&] { return has_line(pier, "[zorvek] Ship URL "); }));

  auto jam = call("ship_stop_jam", {{"pierPath", pier}});
  ASSERT_TRUE(jam["ok"].get<bool>()) << jam.dump();
  EXPECT_EQ(jam["value"], nullptr);
  // The reply only says that the request was sent. The ship exits in its own time, so its record
  // is polled.
  ASSERT_TRUE(eventually([&] { return record(pier)["status"] == "stopped"; }));
  EXPECT_EQ(call("is_ship_running", {{"pierPath", pier}})["value"], true)
      << "the request alone unregisters nothing";

  auto restarted = call("restart_ship", {{"pierPath", pier}, {"loomSize", "33"}});
  ASSERT_TRUE(restarted["ok"].get<bool>()) << restarted.dump();
  // The first start record is the boot and the second the restart, which makes index 1 below
  // valid.
  ASSERT_TRUE(eventually([&] { return fake_urbit::records_of(record_, "start").size() == 2; }));
  EXPECT_EQ(fake_urbit::records_of(record_, "start")[1]["argv"],
            Json::array({runtime.string(), "--loom", "33", "-t", pier}));
  // The second run is up: its web address is announced after its conn endpoint.
  ASSERT_TRUE(eventually([&] {
    // Both runs announce the same address, so the lines are counted: looking for one such line
    // would succeed at once on the first run's.
    const auto lines = lines_of(pier);
    return std::count(lines.begin(), lines.end(), "[zorvek] Ship URL http://localhost:8080") == 2;
  }));
  // Taken only once the second run has announced itself, since a start-up line arriving later
  // would be counted among the lines of the stop. With 12 lines here, the check below sees the
  // 13th onwards.
  const std::size_t before_stop = lines_of(pier).size();

  auto stopped = call("stop_ship_main", {{"pierPath", pier}});
  ASSERT_TRUE(stopped["ok"].get<bool>()) << stopped.dump();
  EXPECT_EQ(stopped["value"], nullptr);
  // The exact list also shows that the jam alone was enough: a line from any further shutdown step
  // would break the equality.
  EXPECT_EQ(lines_of(pier, before_stop),
            (std::vector<std::string>{"[zorvek] Sent shutdown using jam",
                                      "[zorvek] Ship exited after jam shutdown"}));
  EXPECT_EQ(call("is_ship_running", {{"pierPath", pier}})["value"], false);
  const Json ship = record(pier);
  EXPECT_EQ(ship["status"], "stopped");
  EXPECT_EQ(ship["pid"], nullptr);
  // The loom given to the restart was saved with the ship and outlasts the stop, as text and not
  // as a number.
  EXPECT_EQ(ship["loomSize"], "33");
  // `value` gives an empty string when the reply has no error, so a command that wrongly succeeds
  // fails the comparison too.
  EXPECT_EQ(call("send_dojo", {{"pierPath", pier}, {"command", "a"}}).value("error", ""),
            "No ship running at that path");

  // The ship is stopped by now. The last case is the command that succeeded earlier on the running
  // ship, and it is refused here because the two refused restarts before it started nothing.
  struct Refusal {
    std::string cmd;
    Json args;
    std::string error;
  } refusals[] = {
      {"restart_ship", {{"pierPath", pier + "-x"}}, "No ship found at that path"},
      {"restart_ship", {{"pierPath", pier}, {"loomSize", "29"}}, "Invalid loom size: 29"},
      {"ship_stop_jam", {{"pierPath", pier}}, "Conn pipe is not available for this ship yet"},
  };
  for (const auto& r : refusals) {
    EXPECT_EQ(call(r.cmd, r.args).value("error", ""), r.error) << r.cmd << " " << r.args.dump();
  }
  EXPECT_EQ(call("stop_ship_main", {{"pierPath", pier + "-x"}})["value"], nullptr)
      << "a pier without a record stops silently";
}

// The host runs in a folder holding the development click files, which a boot copies.
class Boots : public Lifecycle {
 protected:
  // Replaces the parent's set-up instead of extending it: that one would start the host at once,
  // without this working folder and the files in it.
  void SetUp() override {
    make_base("lifecycle-boots");
    write_file(base_ / "work" / "tools" / "click" / "click", "click file");
    write_file(base_ / "work" / "tools" / "click" / "click-format", "click-format file");
    start_host("5", {}, base_ / "work");
  }
};

TEST_F(Boots, AnExistingPierGetsTheClickFilesAndRunsItsOwnCopy) {
  const std::string pier = (ships_ / "sampel-palnet").string();
  const auto copy = install_stand_in(pier, fake_urbit::pier_copy_name(), "version\nwait\n");
  // This runtime beside the pier is recorded as the ship's `binaryPath`, yet the process started
  // is the pier's own copy. The two checks below tell them apart.
  const auto runtime = install_stand_in(ships_, fake_urbit::runtime_name(), "");
  started_.push_back(pier);
  auto booted = call("boot_existing", {{"pierPath", pier}, {"loomSize", nullptr}});
  ASSERT_TRUE(booted["ok"].get<bool>()) << booted.dump();
  EXPECT_EQ(booted["value"], nullptr);
  EXPECT_EQ(read_file(fs::path(pier) / "click"), "click file");
  EXPECT_EQ(read_file(fs::path(pier) / "click-format"), "click-format file");
  // This line comes from the running copy, so its start record exists before index 0 is read.
  ASSERT_TRUE(eventually([&] { return has_line(pier, "urbit 3.1"); }));
  // A null loom adds no `--loom`, and the pier's own copy is started without the pier's path.
  EXPECT_EQ(fake_urbit::records_of(record_, "start")[0]["argv"],
            Json::array({copy.string(), "-t"}));
  const Json ship = record(pier);
  EXPECT_EQ(ship["name"], "sampel-palnet");
  EXPECT_EQ(ship["binaryPath"], runtime.string());
  // The copy's script has no `web` step, so no address is announced and the status does not reach
  // "running".
  EXPECT_EQ(ship["status"], "booting");
  EXPECT_EQ(call("is_ship_running", {{"pierPath", pier}})["value"], true);
  EXPECT_EQ(call("boot_existing", {{"pierPath", pier}}).value("error", ""),
            "sampel-palnet is already running");
  EXPECT_EQ(call("boot_existing", {{"pierPath", pier + "-gone"}}).value("error", ""),
            "Pier not found at " + pier + "-gone");
}

// The key goes to the runtime alone: no reply, event, saved file, ship log line, message or
// command line of any process carries it.
TEST_F(Boots, AKeyFileBootKeepsTheKeyToTheRuntime) {
  const std::string key = "0w1.headless~secret~key~text";
  write_file(base_ / "keys" / "~zod-boots-7.key", key + "\n");
  install_stand_in(ships_, fake_urbit::runtime_name(), "version\nconn\nweb\nwait\n");
  // The ship's name comes from the key file's: `~zod-boots-7.key` gives `zod-boots`, without the
  // tilde and the number.
  const std::string pier = (ships_ / "zod-boots").string();
  started_.push_back(pier);
  const Json args = {{"keyFilePath", (base_ / "keys" / "~zod-boots-7.key").string()},
                     {"pierDir", ships_.string()}};
  // Every reply from here on is kept and searched for the key at the end, refusals included.
  std::vector<Json> replies{call("boot_key", args)};
  ASSERT_TRUE(replies[0]["ok"].get<bool>()) << replies[0].dump();
  EXPECT_EQ(read_file(ships_ / "click"), "click file");
  ASSERT_TRUE(eventually([&] { return has_line(pier, "[zorvek] Ship URL "); }));
  EXPECT_EQ(fake_urbit::records_of(record_, "key").size(), 1u) << "the runtime read the key";
  // Where there is no `/proc`, the error code is set and the loop does not run, so this check is
  // passed over instead of failing.
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc", ec); !ec && it != fs::end(it); it.increment(ec)) {
    EXPECT_EQ(read_file(it->path() / "cmdline").find(key), std::string::npos) << it->path();
  }
  // The page writes every line of the pier to its log file.
  for (const auto& line : lines_of(pier)) {
    replies.push_back(call("append_ship_log_line", {{"pierPath", pier}, {"line", line}}));
  }
  replies.push_back(call("boot_key", args));
  EXPECT_EQ(replies.back().value("error", ""), "zod-boots is already running");
  replies.push_back(call("get_running_ships", Json::object()));
  replies.push_back(call("stop_ship_main", {{"pierPath", pier}}));
  EXPECT_TRUE(replies.back()["ok"].get<bool>()) << replies.back().dump();

  // Searched after the stop, so that what the shutdown reported is covered as well.
  for (const auto& reply : replies) EXPECT_EQ(reply.dump().find(key), std::string::npos);
  for (const auto& event : host().events()) EXPECT_EQ(event.dump().find(key), std::string::npos);
  for (auto it = fs::recursive_directory_iterator(host().data_dir(), ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) {
      EXPECT_EQ(read_file(it->path()).find(key), std::string::npos) << it->path();
    }
  }
  started_.clear();  // stopped above; the host ends here
  // Ending the host also joins its stderr reader, so the text searched next is complete.
  EXPECT_EQ(finish_host(), 0);
  EXPECT_EQ(host().stderr_text().find(key), std::string::npos);
}

}  // namespace
}  // namespace zorvek::testing

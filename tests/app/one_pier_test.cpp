// One pier, one runtime: through the program without its window, against the stand-in runtime.
// Every spelling of a running pier is the same pier; no start gets past maintenance while it has
// the pier stopped for a run of its own; a pier stored with a trailing separator restarts and
// updates; a refused pack leaves no schedule running; and nothing secret or half-written
// outlives the run that made it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/process_alive.hpp"
#include "platform/runtime_names.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/pier_runtimes.hpp"
#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/http_test_server.hpp"
#include "tests/support/test_archive.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

class OnePier : public ShipHostTest {
 protected:
  void SetUp() override {
    make_base("one-pier-" + case_name());
    pier_ = (ships_ / "zod").string();
    fs::create_directories(fs::path(pier_) / ".urb");
    // The host runs in the base, which holds the development click files a boot copies.
    write_file(base_ / "tools" / "click" / "click", "click file");
    write_file(base_ / "tools" / "click" / "click-format", "click-format file");
    runtime_ = fake_urbit::install(ships_, fake_urbit::runtime_name()).string();
    copy_ = fake_urbit::install(pier_, fake_urbit::pier_copy_name()).string();
    // Removing the ship ends whatever runtime the case left on its pier.
    started_ = {pier_, pier_ + "/"};
  }

  // The script of both the runtime beside the piers and the pier's own copy. Its lens only
  // answers with errors, so the lens fetchers of a live pier add no `[zorvek]` line. A path in a
  // step is written with forward slashes: the script reads a backslash as an escape.
  void script(const std::string& body) {
    write_stand_in_script(ships_, body);
    write_stand_in_script(pier_, body);
  }

  // The ships file holds one stopped ship of the pier, stored as `pier_text`.
  void known_ship(const std::string& pier_text) { write_known_ship("zod", pier_text, runtime_); }

  static std::string pier_args(const std::string& pier) { return Json{{"pierPath", pier}}.dump(); }
  std::string error_of(const std::string& cmd, const Json& args) {
    const Json reply = call(cmd, args);
    return reply.value("ok", true) ? "<ok>" : reply.value("error", "");
  }

  bool has_line(const std::string& pier, const std::string& line) {
    for (const auto& payload : payloads("ship-log")) {
      if (payload.value("pier_path", "") == pier && payload.value("line", "") == line) return true;
    }
    return false;
  }

  // The pier's record as the page reads it; an empty object when there is none.
  Json ship(const std::string& pier_text) {
    const Json found = record(pier_text);
    return found.is_null() ? Json::object() : found;
  }

  // The key copies in the host's temporary folder.
  std::vector<fs::path> key_copies() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::directory_iterator(base_ / "tmp", ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->path().filename().string().starts_with("zorvek-key-")) found.push_back(it->path());
    }
    return found;
  }

  std::string pier_, runtime_, copy_;
};

TEST_F(OnePier, EverySpellingOfARunningPierIsRefused) {
  script("version\nwait\n");
  start_host("100");
  ASSERT_TRUE(call("boot_existing", {{"pierPath", pier_}})["ok"].get<bool>());
  const std::string ships = ships_.string();
  struct Case {
    std::string pier;
    std::string name;
  };
  std::vector<Case> cases = {
      {pier_ + "/", "zod"}, {ships + "//zod", "zod"}, {ships + "/./zod", "zod"}};
  std::error_code ec;
  fs::create_directory_symlink(pier_, ships_ / "zod-link", ec);
  if (!ec) cases.push_back({ships + "/zod-link", "zod-link"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier);
    EXPECT_EQ(error_of("boot_existing", {{"pierPath", c.pier}}), c.name + " is already running");
    EXPECT_EQ(call("is_ship_running", {{"pierPath", c.pier}})["value"], true);
  }
  EXPECT_EQ(error_of("boot_comet",
                     {{"binaryPath", runtime_}, {"pierDir", ships + "//"}, {"cometName", "zod"}}),
            "zod is already running");
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 1; })) << "one runtime on the pier";
}

// Chop runs offline until the test opens its gate. Meanwhile the card offers Restart and the
// wizard a boot, and every start is refused before it changes anything; the run then ends and
// restarts the ship, the one start maintenance makes itself.
TEST_F(OnePier, NoStartGetsPastAnOfflineRun) {
  script("version\nwait\n[chop]\nprint chopping\nawait-file " + gate_.generic_string() +
         "\nexit 0\n");
  write_file(base_ / "keys" / "zod.key", "0w1.key");
  known_ship(pier_);
  start_host("100");
  ASSERT_TRUE(call("chop_ship", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return runs("chop").size() == 1; }));
  const std::string held = "Maintenance already running for ";
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), held + pier_);
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_ + "/"}}), held + pier_ + "/");
  EXPECT_EQ(
      error_of("boot_comet",
               {{"binaryPath", runtime_}, {"pierDir", ships_.string()}, {"cometName", "zod"}}),
      held + pier_);
  EXPECT_EQ(error_of("boot_key", {{"keyFilePath", (base_ / "keys" / "zod.key").string()},
                                  {"pierDir", ships_.string()}}),
            held + pier_);
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}), held + pier_);
  EXPECT_EQ(error_of("runtime_update", {{"pierPath", pier_ + "/"}}), held + pier_ + "/");
  EXPECT_TRUE(runs("run").empty()) << "no runtime beside the chop";
  EXPECT_FALSE(fs::exists(fs::path(pier_) / "click")) << "refused before anything changed";
  EXPECT_FALSE(fs::exists(ships_ / "click"));

  (void)std::ofstream(gate_);
  EXPECT_EQ(wait_event("memory-op-done"),
            (Json{{"pier_path", pier_}, {"op", "chop"}, {"success", true}, {"error", nullptr}}));
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 1; })) << "the restart after the run";
  EXPECT_EQ(call("is_ship_running", {{"pierPath", pier_}})["value"], true);
}

TEST_F(OnePier, NoStartGetsPastARuntimeUpdatesNext) {
  script("version\nwait\n[next]\nawait-file " + gate_.generic_string() + "\nexit 0\n");
  known_ship(pier_);
  start_host("100");
  ASSERT_TRUE(call("runtime_update", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return runs("next").size() == 1; }));
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}),
            "Maintenance already running for " + pier_);
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}),
            "Maintenance already running for " + pier_);
  EXPECT_TRUE(runs("run").empty());
  (void)std::ofstream(gate_);
  EXPECT_EQ(wait_event("runtime-update-done"),
            (Json{{"pier_path", pier_}, {"success", true}, {"error", nullptr}}));
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 1; }));
}

// Between a failed first chop and the second the pier is open: the user starts the ship, and the
// second attempt gives way to it instead of running beside it.
TEST_F(OnePier, AStartInTheRetryWaitSkipsTheRetry) {
  script("version\nwait\n[chop]\nexit 3\n");
  known_ship(pier_);
  start_host("5");
  ASSERT_TRUE(call("chop_ship", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(eventually(
      [&] {
        return has_line(pier_,
                        "[zorvek] chop attempt 1 failed: `urbit chop` exited with exit "
                        "code: 3");
      },
      std::chrono::seconds(60)));
  const Json booted = call("boot_existing", {{"pierPath", pier_}});
  ASSERT_TRUE(booted["ok"].get<bool>()) << booted.dump();
  EXPECT_EQ(wait_event("memory-op-done").value("error", ""),
            "chop failed and ship is now running unexpectedly");
  EXPECT_TRUE(has_line(
      pier_, "[zorvek] Warning: ship started running while waiting for retry. Skipping retry."));
  EXPECT_EQ(runs("chop").size(), 1u) << "no second attempt";
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 1; })) << "and no emergency restart";
  EXPECT_EQ(call("is_ship_running", {{"pierPath", pier_}})["value"], true);
}

// The pier was booted as ".../zod/": the restart starts that very pier text, and the update
// downloads beside the pier, never into it.
TEST_F(OnePier, APierStoredWithATrailingSeparatorRestartsAndUpdates) {
  script("version\nwait\n[next]\nexit 0\n");
  const std::string stored = pier_ + "/";
  known_ship(stored);
  const std::string archive = runtime::testing::gzip(
      runtime::testing::TarBuilder()
          .file(std::string(platform::runtime_executable_name()), "not a program")
          .finish());
  platform::testing::LoopbackHttpServer server([archive](const platform::testing::Request& r) {
    if (r.path.ends_with(std::string(platform::release_archive_name()))) {
      return platform::testing::Reply::ok(archive);
    }
    return platform::testing::Reply::status("HTTP/1.1 404 Not Found");
  });
  start_host("100", {{"ZORVEK_TEST_RELEASE_HOST", server.base_url()}});
  const Json restarted = call("restart_ship", {{"pierPath", stored}});
  ASSERT_TRUE(restarted["ok"].get<bool>()) << restarted.dump();
  ASSERT_TRUE(eventually([&] { return runs("run").size() == 1; }));
  const Json argv = runs("run")[0]["argv"];
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(fs::path(argv[0].get<std::string>()), fs::path(copy_)) << "the pier's own copy";
  EXPECT_EQ(argv[1], "-t");
  EXPECT_EQ(ship(stored).value("status", ""), "booting");
  EXPECT_EQ(call("get_running_ships", Json::object())["value"].size(), 1u);

  ASSERT_TRUE(call("runtime_update", {{"pierPath", stored}})["ok"].get<bool>());
  EXPECT_EQ(wait_event("runtime-update-done"),
            (Json{{"pier_path", stored}, {"success", true}, {"error", nullptr}}));
  EXPECT_TRUE(has_line(stored, "[zorvek] Runtime downloaded to " + runtime_));
  EXPECT_FALSE(fs::exists(fs::path(pier_) / platform::runtime_executable_name()));
  EXPECT_EQ(read_file(runtime_), "not a program");
  EXPECT_EQ(ship(stored).value("binaryPath", ""), runtime_);
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 2; })) << "started again after next";
}

// A runtime of the pier that the program did not start and cannot see in a lock file keeps the
// pier taken: the pack is refused, and its schedule shows the refusal instead of "running".
TEST_F(OnePier, ARefusedPackLeavesNoScheduleRunning) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("set lock off\nwait\n");
  known_ship(pier_);
  start_host("100");
  ASSERT_TRUE(
      call("set_memory_schedule",
           {{"schedule",
             {{"pierPath", pier_}, {"op", "pack"}, {"intervalDays", 1}, {"enabled", true}}}})["ok"]
          .get<bool>());
  FakeStart outside;
  outside.program = copy_;
  outside.args = {"-t"};
  outside.record = base_ / "outside.jsonl";
  outside.out = outside.err = platform::StdioKind::Null;
  auto runtime = start_fake(outside);
  ASSERT_TRUE(runtime);
  ASSERT_TRUE(eventually([&] { return runs("run").size() == 1; }));
  const std::string refusal =
      "Could not fully stop ship before pack; aborting maintenance to avoid locked pier";
  EXPECT_EQ(error_of("pack_ship", {{"pierPath", pier_}}), refusal);
  const Json schedule = call("get_memory_schedule", {{"pierPath", pier_}, {"op", "pack"}})["value"];
  EXPECT_EQ(schedule["running"], false);
  EXPECT_EQ(schedule["lastStatus"], "error");
  EXPECT_EQ(schedule["lastError"], refusal);
  EXPECT_EQ(error_of("pack_ship", {{"pierPath", pier_}}), refusal) << "and the pier is free";
  (void)runtime->kill();
  (void)runtime->wait();
}

// A runtime of the pier that lives without the program knowing it (started outside it, or one
// that outlived the runtime that started it) keeps every start away; a restart ends it and
// starts the pier, so one runtime runs before and after.
TEST_F(OnePier, NoStartPutsASecondRuntimeOnThePier) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("version\nwait\n");
  write_file(base_ / "keys" / "zod.key", "0w1.key");
  known_ship(pier_);
  start_host("100");
  // Started once the program is up: a runtime that runs when it starts is an orphan it ends.
  ASSERT_EQ(call("get_running_ships", Json::object())["value"].size(), 1u);
  FakeStart outside;
  outside.program = copy_;
  outside.args = {"-t"};
  outside.out = outside.err = platform::StdioKind::Null;
  auto runtime = start_fake(outside);
  ASSERT_TRUE(runtime);
  ASSERT_TRUE(eventually([&] { return runs("run").size() == 1; }));
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), "zod is already running");
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_ + "/"}}), "zod is already running");
  EXPECT_EQ(
      error_of("boot_comet",
               {{"binaryPath", runtime_}, {"pierDir", ships_.string()}, {"cometName", "zod"}}),
      "zod is already running");
  EXPECT_EQ(error_of("boot_key", {{"keyFilePath", (base_ / "keys" / "zod.key").string()},
                                  {"pierDir", ships_.string()}}),
            "zod is already running");
  EXPECT_EQ(runs("run").size(), 1u) << "no runtime beside it";
  EXPECT_EQ(ship(pier_).value("status", ""), "stopped");
  EXPECT_EQ(call("get_running_ships", Json::object())["value"].size(), 1u);

  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return runtime->try_wait().value_or(std::nullopt).has_value(); }))
      << "the runtime the program did not know is gone";
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 2; }));
  EXPECT_EQ(ships::pier_occupants(pier_, runtime_).runtimes().size(), 1u);
}

// Two records of one pier: restarting the stopped one ends the runtime of the running one and
// starts the pier under the record asked for, never leaving it with none.
TEST_F(OnePier, ARestartOfAnotherSpellingRestartsThePier) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("version\nwait\n");
  const std::string other = ships_.string() + "/./zod";
  Json records = Json::array();
  for (const auto& text : {pier_, other}) {
    records.push_back({{"name", "zod"},
                       {"pierPath", text},
                       {"url", ""},
                       {"accessCode", ""},
                       {"status", "stopped"},
                       {"binaryPath", runtime_}});
  }
  write_file(base_ / "zorvek" / "zorvek_ships.json", records.dump());
  start_host("100");
  ASSERT_TRUE(call("boot_existing", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return runs("run").size() == 1; }));
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", other}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 2; }));
  EXPECT_EQ(ship(other).value("status", ""), "booting");
  EXPECT_TRUE(eventually([&] { return ship(pier_).value("status", "") == "stopped"; }))
      << "the runtime of the first record ended";
  EXPECT_EQ(ships::pier_occupants(pier_, runtime_).runtimes().size(), 1u) << "one runtime";
  EXPECT_EQ(call("is_ship_running", {{"pierPath", other}})["value"], true);
  started_.push_back(other);
}

// A stop through one record of the pier ends the runtime that runs under another (a link to the
// pier) and takes that record's running entry out with it: no card reads stopped while the pier
// counts as running, and the next start is not refused as "already running".
TEST_F(OnePier, AStopThroughOneRecordLeavesNoOtherRunning) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  const std::string link = (base_ / "links" / "zod").string();
  fs::create_directories(base_ / "links");
  std::error_code ec;
  fs::create_directory_symlink(pier_, link, ec);
  if (ec) GTEST_SKIP() << "links cannot be made here";
  // A start looks for a runtime beside the pier as its path names it.
  fake_urbit::install(base_ / "links", fake_urbit::runtime_name());
  write_stand_in_script(base_ / "links", "version\nweb\nwait\n");
  script("version\nweb\nwait\n");
  write_known_ships({pier_, link}, runtime_);
  start_host("100");
  started_.push_back(link);
  ASSERT_TRUE(call("boot_existing", {{"pierPath", link}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return ship(link).value("status", "") == "running"; }));
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");
  EXPECT_EQ(ships::pier_occupants(pier_, runtime_).runtimes().size(), 0u) << "its runtime ended";
  EXPECT_EQ(call("is_ship_running", {{"pierPath", link}})["value"], false);
  EXPECT_TRUE(eventually([&] { return ship(link).value("status", "") == "stopped"; }));
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", link}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 2; }));
  EXPECT_EQ(ships::pier_occupants(pier_, runtime_).runtimes().size(), 1u) << "one runtime";
}

// A pier whose `.run` is a link to the runtime file another ship runs from: that ship's runtime
// is not the pier's. A stop of the pier leaves it running and registered, and a start of the
// pier is not refused because of it.
TEST_F(OnePier, ARunCopyThatIsALinkOwnsNoOtherShipsRuntime) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  fs::remove(copy_);
  std::error_code ec;
  fs::create_symlink(runtime_, copy_, ec);
  if (ec) GTEST_SKIP() << "links cannot be made here";
  const std::string bus = (ships_ / "bus").string();
  fs::create_directories(fs::path(bus) / ".urb");
  script("version\nweb\nwait\n");
  write_known_ships({pier_, bus}, runtime_);
  start_host("100");
  started_.push_back(bus);
  ASSERT_TRUE(call("boot_existing", {{"pierPath", bus}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return ship(bus).value("status", "") == "running"; }));
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");
  EXPECT_EQ(ships::pier_occupants(bus, runtime_).runtimes().size(), 1u) << "bus runs on";
  EXPECT_EQ(ship(bus).value("status", ""), "running");
  EXPECT_EQ(call("is_ship_running", {{"pierPath", bus}})["value"], true);
  EXPECT_EQ(ships::pier_occupants(pier_, runtime_).runtimes().size(), 0u);
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), "<ok>");
}

// A stop while maintenance runs the runtime on the pier ends the ship's runtime, if one runs,
// and never the run: the run ends by itself, succeeds and starts the ship again.
TEST_F(OnePier, AStopLeavesAMaintenanceRunAlone) {
  script("version\nwait\n" + gated_run_sections(gate_));
  known_ship(pier_);
  start_host("100");
  std::size_t restarts = 0;
  for (const auto& c : kGatedRuns) {
    SCOPED_TRACE(c.command);
    std::error_code ec;
    fs::remove(gate_, ec);
    ASSERT_TRUE(call(c.command, {{"pierPath", pier_}})["ok"].get<bool>());
    ASSERT_TRUE(eventually([&] { return runs(c.section).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(pier_) / ".urb" / "lock"); }));
    EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");
    (void)std::ofstream(gate_);
    const Json done = wait_event(c.done);
    EXPECT_EQ(done.value("success", false), true) << done.dump();
    for (const auto& payload : payloads("ship-log")) {
      EXPECT_FALSE(payload.value("line", "").starts_with("[zorvek] Force-killed runtime process"))
          << payload.dump();
    }
    // Up before the next case shuts it down again.
    ++restarts;
    ASSERT_TRUE(eventually([&] { return runs("run").size() == restarts; }))
        << "started again after the run";
  }
}

// A runtime that forks copies of itself (the same program and arguments, as a runtime's own
// workers are) and exits: the stop ends every copy, and then the pier starts again.
TEST_F(OnePier, AStopEndsTheWorkersARuntimeLeftBehind) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  constexpr std::size_t kWorkers = 100;
  script("version\nfork " + std::to_string(kWorkers) + "\n");
  known_ship(pier_);
  start_host("100");
  const auto live = [&] { return ships::pier_occupants(pier_, runtime_).runtimes().size(); };
  ASSERT_TRUE(call("boot_existing", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(
      eventually([&] { return fake_urbit::records_of(record_, "fork-child").size() == kWorkers; },
                 std::chrono::seconds(60)));
  (void)wait_event("ship-exited");
  ASSERT_TRUE(eventually([&] { return live() == kWorkers; })) << live();
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return live() == 0; })) << live();
  script("version\nwait\n");
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return live() == 1; }));
}

TEST_F(OnePier, AKeyCopyGoesOnceTheShipIsLive) {
  script("web\nwait\n");
  write_file(base_ / "keys" / "zod.key", "0w1.key\n");
  fs::remove_all(pier_);
  // Real time: the copy's latest end, five minutes after the start, is far off.
  start_host("");
  ASSERT_TRUE(call("boot_key", {{"keyFilePath", (base_ / "keys" / "zod.key").string()},
                                {"pierDir", ships_.string()}})["ok"]
                  .get<bool>());
  ASSERT_TRUE(eventually([&] { return ship(pier_).value("status", "") == "running"; }));
  EXPECT_EQ(fake_urbit::records_of(record_, "key").size(), 1u) << "the runtime read the key";
  EXPECT_TRUE(eventually([&] { return key_copies().empty(); }));
}

// A ship that is still booting from its key when the program ends, or when it is killed: the
// copy goes with the program's end, and with the next start after a kill.
TEST_F(OnePier, AKeyCopyOutlivesNeitherTheProgramNorAKill) {
  script("wait\n");
  write_file(base_ / "keys" / "zod.key", "0w1.key\n");
  write_file(base_ / "keys" / "nec.key", "0w2.key\n");
  fs::remove_all(pier_);
  start_host("");
  ASSERT_TRUE(call("boot_key", {{"keyFilePath", (base_ / "keys" / "zod.key").string()},
                                {"pierDir", ships_.string()}})["ok"]
                  .get<bool>());
  EXPECT_EQ(key_copies().size(), 1u);
  EXPECT_EQ(finish_host(), 0);
  EXPECT_TRUE(key_copies().empty()) << "the end of the program";

  start_host("");
  ASSERT_TRUE(call("boot_key", {{"keyFilePath", (base_ / "keys" / "nec.key").string()},
                                {"pierDir", ships_.string()}})["ok"]
                  .get<bool>());
  ASSERT_EQ(key_copies().size(), 1u);
  kill_host();
  EXPECT_EQ(key_copies().size(), 1u) << "a killed program deletes nothing";
  start_host("");
  ASSERT_TRUE(call("get_platform_info", Json::object())["ok"].get<bool>());
  EXPECT_TRUE(key_copies().empty()) << "the next start";
}

// The update's download is cut off by a kill with the runtime half written beside the pier; the
// next start removes the half-written file, and only that.
TEST_F(OnePier, AHalfWrittenRuntimeIsGoneAfterTheNextStart) {
  script("version\nwait\n");
  known_ship(pier_);
  std::string payload(2 << 20, '\0');
  std::uint32_t seed = 12345;
  for (char& c : payload) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  const std::string archive =
      runtime::testing::gzip(runtime::testing::TarBuilder()
                                 .file(std::string(platform::runtime_executable_name()), payload)
                                 .finish());
  // The host sends half of the archive and holds the rest back until the program has been
  // killed; then it ends the reply with nothing more. (Sending the rest would go to a client that
  // is gone, which under Wine may block for ever instead of failing.)
  platform::testing::Gate rest;
  platform::testing::LoopbackHttpServer server([&](const platform::testing::Request&) {
    platform::testing::Reply reply;
    reply.pieces = {archive.substr(0, archive.size() / 2), ""};
    reply.claimed_length = archive.size();
    reply.between = [&rest] { rest.wait(); };
    return reply;
  });
  const platform::testing::Gate::OpenAtExit open_rest{rest};
  write_file(ships_ / "notes.tmp", "the user's");
  const std::string temporary = fmt::format(".{}.", platform::runtime_executable_name());
  const auto half_written = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(ships_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(temporary) && name.ends_with(".tmp")) {
        found.push_back(entry.path());
      }
    }
    return found;
  };
  start_host("100", {{"ZORVEK_TEST_RELEASE_HOST", server.base_url()}});
  ASSERT_TRUE(call("runtime_update", {{"pierPath", pier_}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return half_written().size() == 1; }, std::chrono::seconds(60)));
  kill_host();
  EXPECT_EQ(half_written().size(), 1u) << "a killed program deletes nothing";
  rest.open();

  start_host("100");
  ASSERT_TRUE(call("get_platform_info", Json::object())["ok"].get<bool>());
  EXPECT_TRUE(half_written().empty());
  EXPECT_EQ(read_file(ships_ / "notes.tmp"), "the user's");
  EXPECT_EQ(read_file(runtime_), read_file(fake_urbit::program())) << "the runtime as it was";
}

TEST_F(OnePier, ACometNameWithANulIsRefused) {
  script("version\nwait\n");
  start_host("100");
  const std::string name("a\0b", 3);
  EXPECT_EQ(error_of("boot_comet",
                     {{"binaryPath", runtime_}, {"pierDir", ships_.string()}, {"cometName", name}}),
            "Invalid ship name: " + name);
  EXPECT_EQ(call("get_running_ships", Json::object())["value"], Json::array());
  EXPECT_TRUE(runs("run").empty());
}

// A runtime of the known, stopped pier started by hand from another runtime file: its lock names
// it, its arguments name the pier, and it does not answer the exit request. The program may not
// end it, so every maintenance run is refused before it runs anything (no subcommand, no
// restart), the pier's busy mark goes with the refusal, and no start puts a runtime beside it.
TEST_F(OnePier, NoMaintenanceRunsBesideARuntimeStartedByHand) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script(
      "version\nwait\n[pack]\nexit 0\n[meld]\nexit 0\n[roll]\nexit 0\n[chop]\nexit 0\n"
      "[next]\nexit 0\n");
  known_ship(pier_);
  start_host("100");
  const auto program =
      install_stand_in(base_ / "elsewhere", fake_urbit::runtime_name(), "version\nwait\n");
  FakeStart outside;
  outside.program = program;
  outside.args = {"-t", pier_};
  outside.record = record_;
  outside.out = outside.err = platform::StdioKind::Null;
  auto by_hand = start_fake(outside);
  ASSERT_TRUE(by_hand);
  ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(pier_) / ".urb" / "lock"); }));

  for (const std::string op : {"pack", "meld", "roll", "chop"}) {
    SCOPED_TRACE(op);
    const std::string refusal =
        "Could not fully stop ship before " + op + "; aborting maintenance to avoid locked pier";
    EXPECT_EQ(error_of(op + "_ship", {{"pierPath", pier_}}), refusal);
    EXPECT_EQ(error_of(op + "_ship", {{"pierPath", pier_}}), refusal) << "the pier is not busy";
  }
  EXPECT_EQ(error_of("runtime_update", {{"pierPath", pier_}}),
            "Could not fully stop ship before runtime update; aborting");
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), "zod is already running");
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}), "zod is already running");
  for (const char* section : {"pack", "meld", "roll", "chop", "next"}) {
    EXPECT_TRUE(runs(section).empty()) << section << " never ran beside it";
  }
  EXPECT_EQ(runs("run").size(), 1u) << "one runtime on the pier: the one started by hand";
  EXPECT_FALSE(by_hand->try_wait().value_or(std::nullopt).has_value()) << "it runs on";
  EXPECT_EQ(ship(pier_).value("status", ""), "stopped");
  (void)by_hand->kill();
  (void)by_hand->wait();
}

// A lock left by a crash whose process id now belongs to something else holds nothing: another
// ship's runtime, started by the program from the shared runtime file, or a program that is no
// runtime though it names the pier (a backup of it). Starts, restarts and the deletion go ahead,
// the lock's process is left alone, and the card and the running check agree all along.
TEST_F(OnePier, AStaleLockNamingAnotherProcessHoldsNothing) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  const std::string bus = (ships_ / "bus").string();
  fs::create_directories(fs::path(bus) / ".urb");
  script("version\nwait\n");
  write_known_ships({pier_, bus}, runtime_);
  start_host("100");
  started_.push_back(bus);
  ASSERT_TRUE(call("boot_existing", {{"pierPath", bus}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return ship(bus).contains("pid"); }));
  const std::uint32_t bus_runtime = ship(bus)["pid"].get<std::uint32_t>();
  FakeStart backup;
  backup.args = {"czf", (base_ / "backup.tgz").string(), pier_};
  backup.script = "set lock off\nwait";
  backup.out = backup.err = platform::StdioKind::Null;
  auto not_a_runtime = start_fake(backup);
  ASSERT_TRUE(not_a_runtime);

  const auto lock = fs::path(pier_) / ".urb" / "lock";
  const auto stale_lock_naming = [&](std::uint32_t pid) {
    write_file(lock, std::to_string(pid));
    EXPECT_EQ(call("is_ship_running", {{"pierPath", pier_}})["value"], false);
  };
  const auto zod_runs = [&] {
    const bool took = eventually([&] {
      const Json record = ship(pier_);
      const std::string written = read_file(lock);
      return record.contains("pid") && record["pid"].is_number() &&
             written.substr(0, written.find_first_of("\r\n")) ==
                 std::to_string(record["pid"].get<std::uint32_t>());
    });
    if (!took) ADD_FAILURE() << ship(pier_).dump() << " lock: " << read_file(lock);
    return took;
  };
  stale_lock_naming(bus_runtime);
  EXPECT_EQ(error_of("boot_existing", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(zod_runs()) << "zod's own runtime took the pier";
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");

  stale_lock_naming(not_a_runtime->id());
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(zod_runs());
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");

  for (const std::uint32_t pid : {bus_runtime, not_a_runtime->id()}) {
    EXPECT_TRUE(platform::is_process_alive(pid)) << pid << " was left alone";
  }
  stale_lock_naming(bus_runtime);
  EXPECT_EQ(error_of("delete_ship", {{"pierPath", pier_}}), "<ok>");
  EXPECT_FALSE(fs::exists(pier_));
  EXPECT_NE(ship(bus).value("status", ""), "stopped");
  EXPECT_TRUE(platform::is_process_alive(bus_runtime));
  (void)not_a_runtime->kill();
  (void)not_a_runtime->wait();
}

// A comet booted with zod's own regular `.run` as its runtime file works on bus, not on zod: a
// stop and a restart of the stopped zod leave bus's runtime and card alone, and zod starts beside
// it on its own pier.
TEST_F(OnePier, AShipRunFromAnotherPiersCopyBelongsToItsOwnPier) {
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  script("version\nwait\n");
  known_ship(pier_);
  start_host("100");
  const std::string bus = (ships_ / "bus").string();
  started_.push_back(bus);
  ASSERT_TRUE(
      call("boot_comet",
           {{"binaryPath", copy_}, {"pierDir", ships_.string()}, {"cometName", "bus"}})["ok"]
          .get<bool>());
  ASSERT_TRUE(eventually([&] { return ship(bus).contains("pid") && runs("run").size() == 1; }));
  const std::uint32_t bus_runtime = ship(bus)["pid"].get<std::uint32_t>();
  const auto bus_runs_on = [&] {
    EXPECT_TRUE(platform::is_process_alive(bus_runtime));
    EXPECT_NE(ship(bus).value("status", ""), "stopped") << "bus's card still shows it";
    EXPECT_EQ(call("is_ship_running", {{"pierPath", bus}})["value"], true);
  };
  EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", pier_}}), "<ok>");
  bus_runs_on();
  EXPECT_EQ(error_of("restart_ship", {{"pierPath", pier_}}), "<ok>");
  EXPECT_TRUE(eventually([&] { return runs("run").size() == 2; })) << "zod started";
  bus_runs_on();
  EXPECT_EQ(ships::pier_occupants(bus, copy_).runtimes(), std::vector<std::uint32_t>{bus_runtime});
}

// A start that fetches its runtime holds its pier through the fetch: a deletion of the pier, or
// of a known pier it boots inside, is refused at once, and a stop during the download means the
// ship does not start at all. Both starts, an existing pier's and a key file's, alike.
TEST_F(OnePier, AStartHoldsItsPierThroughItsFetch) {
  script("version\nwait\n");
  fs::remove(runtime_);
  write_file(base_ / "keys" / "nec.key", "0w1.key");
  write_known_ships({pier_}, (ships_ / fake_urbit::runtime_name()).string());
  const std::string archive = runtime::testing::gzip(
      runtime::testing::TarBuilder()
          .file(std::string(platform::runtime_executable_name()), "not a program")
          .finish());
  // The host sends the first bytes of the archive and holds the rest until the case lets it go:
  // the download of each case waits on a gate of its own.
  std::array<platform::testing::Gate, 2> rest;
  std::atomic<int> asked{0};
  platform::testing::LoopbackHttpServer server([&](const platform::testing::Request&) {
    platform::testing::Gate& gate = rest.at(static_cast<std::size_t>(asked++));
    platform::testing::Reply reply;
    reply.pieces = {archive.substr(0, 10), archive.substr(10)};
    reply.between = [&gate] { gate.wait(); };
    return reply;
  });
  const platform::testing::Gate::OpenAtExit open_first{rest[0]};
  const platform::testing::Gate::OpenAtExit open_second{rest[1]};
  start_host("", {{"ZORVEK_TEST_RELEASE_HOST", server.base_url()}});
  struct Case {
    const char* what;
    Json request;
    std::string pier;
    std::string stopped;
  };
  // The key file's ship boots inside zod's folder, which holds no runtime of its own yet.
  const std::string nec = (fs::path(pier_) / "nec").string();
  const Case cases[] = {
      {"an existing pier",
       {{"id", 9001}, {"cmd", "boot_existing"}, {"args", {{"pierPath", pier_}}}},
       pier_,
       "zod was stopped before it started"},
      {"a key file",
       {{"id", 9002},
        {"cmd", "boot_key"},
        {"args", {{"keyFilePath", (base_ / "keys" / "nec.key").string()}, {"pierDir", pier_}}}},
       nec,
       "nec was stopped before it started"},
  };
  int fetches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host().send_line(c.request.dump());
    ASSERT_TRUE(eventually([&] { return asked == fetches + 1; })) << "the download is under way";
    const auto before = std::chrono::steady_clock::now();
    const std::string refused = error_of("delete_ship", {{"pierPath", pier_}});
    EXPECT_TRUE(refused.starts_with("Refusing to delete " + pier_ + ": a start of ")) << refused;
    EXPECT_TRUE(refused.ends_with(fs::path(c.pier).filename().string() + " is under way"))
        << refused;
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30))
        << "the deletions never waited for the download";
    EXPECT_EQ(error_of("stop_ship_main", {{"pierPath", c.pier}}), "<ok>");
    rest[static_cast<std::size_t>(fetches++)].open();
    const Json reply = host().wait_reply(c.request["id"]);
    EXPECT_EQ(reply.value("error", ""), c.stopped) << reply.dump();
  }
  EXPECT_TRUE(runs("run").empty()) << "no ship started";
  EXPECT_TRUE(fs::exists(fs::path(pier_) / ".urb")) << "nothing was deleted";
  EXPECT_FALSE(fs::exists(nec));
}

}  // namespace
}  // namespace zorvek::testing

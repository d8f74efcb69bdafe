// Deleting a ship's pier through the program without its window, against the stand-in runtime:
// only a pier is ever deleted, only the folder its path leads to, and never while a runtime or
// maintenance works on it. Every folder of a case lies in the case's own scratch base, which is
// also the home folder's and the working folder's parent, and every pier path is checked to lead
// there before it is handed to the program: a fault could only ever delete inside the base.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/kill_tree.hpp"
#include "platform/process_alive.hpp"
#include "platform/runtime_processes.hpp"
#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

class DeleteShip : public ShipHostTest {
 protected:
  void SetUp() override {
    make_base("delete-" + case_name());
    home_ = base_ / "home";
    work_ = base_ / "work";
    links_ = base_ / "links";
    fs::create_directories(links_);
    // A canary in every folder a deletion must leave alone.
    for (const auto& folder : {base_, home_, home_ / "inside", work_, work_ / "sub", ships_,
                               ships_ / "plain", base_ / "zorvek"}) {
      write_file(folder / "canary.txt", folder.string());
    }
    runtime_ = fake_urbit::install(ships_, fake_urbit::runtime_name()).string();
    write_stand_in_script(ships_, "version\nwait\n");
  }
  // A pier `name` in `folder` with its log, its own runtime copy and a canary of its own.
  std::string make_pier(const fs::path& folder, const std::string& name,
                        const std::string& script = "version\nwait\n") {
    const fs::path pier = folder / name;
    write_file(pier / ".urb" / "log" / "0i0.txt", "events");
    write_file(pier / "canary.txt", pier.string());
    (void)fake_urbit::install(pier, fake_urbit::pier_copy_name());
    write_stand_in_script(pier, script);
    return pier.string();
  }

  // A link `name` in the links folder to `target`; false where links cannot be made.
  bool link(const std::string& name, const fs::path& target) {
    std::error_code ec;
    fs::create_directory_symlink(target, links_ / name, ec);
    return !ec;
  }

  // The ships file holds one stopped ship for each pier text, run by the runtime in the ships
  // folder.
  void known_ships(const std::vector<std::string>& piers) { write_known_ships(piers, runtime_); }

  void start() {
    start_host("100", {{"HOME", home_.string()}, {"USERPROFILE", home_.string()}}, work_);
  }

  // Where the system takes the pier path, relative ones from the host's working folder.
  bool leads_into_base(const std::string& pier) {
    std::error_code ec;
    const fs::path absolute = fs::path(pier).is_absolute() ? fs::path(pier) : work_ / pier;
    const fs::path place = fs::weakly_canonical(absolute, ec);
    if (ec) return false;
    const fs::path inside = place.lexically_relative(fs::weakly_canonical(base_, ec));
    return !ec && !inside.empty() && *inside.begin() != "..";
  }

  Json delete_ship(const std::string& pier) {
    EXPECT_TRUE(leads_into_base(pier)) << pier << " is not the case's to delete";
    if (!leads_into_base(pier)) return Json{{"ok", false}, {"error", "not run"}};
    return call("delete_ship", {{"pierPath", pier}});
  }

  std::string error_of(const Json& reply) {
    return reply.value("ok", true) ? "<ok>" : reply.value("error", "");
  }

  // Every canary the case made, still there and unchanged.
  void expect_canaries(const std::vector<fs::path>& extra = {}) {
    std::vector<fs::path> folders = {base_,         home_,  home_ / "inside", work_,
                                     work_ / "sub", ships_, ships_ / "plain", base_ / "zorvek"};
    folders.insert(folders.end(), extra.begin(), extra.end());
    for (const auto& folder : folders) {
      EXPECT_EQ(read_file(folder / "canary.txt"), folder.string()) << folder;
    }
  }

  std::vector<std::string> stored_piers() {
    std::vector<std::string> piers;
    for (const auto& ship : Json::parse(read_file(base_ / "zorvek" / "zorvek_ships.json"))) {
      piers.push_back(ship["pierPath"].get<std::string>());
    }
    return piers;
  }

  // Whether the system's process table can be read (not under Wine, which has no process query).
  bool process_query() { return platform::list_processes().has_value(); }

  // A runtime started outside the program: `program` with `args`, recording as the stand-ins do.
  std::unique_ptr<platform::Child> run_by_hand(const fs::path& program,
                                               std::vector<std::string> args) {
    FakeStart outside;
    outside.program = program;
    outside.args = std::move(args);
    outside.out = outside.err = platform::StdioKind::Null;
    outside.record = record_;
    return start_fake(outside);
  }

  // The ids of the workers the stand-ins started, in order.
  std::vector<std::uint32_t> workers() {
    std::vector<std::uint32_t> ids;
    for (const auto& r : fake_urbit::records_of(record_, "worker")) {
      ids.push_back(r["child"].get<std::uint32_t>());
    }
    return ids;
  }

  fs::path home_, work_, links_;
  std::string runtime_;
};

// The runtime's worker (the same program, the same arguments) ends a moment after the launcher
// the deletion kills: the deletion waits for it and then deletes, the first time, whether the
// ship was live or still booting.
TEST_F(DeleteShip, ALiveShipIsDeletedOnceItsWorkerHasEnded) {
  if (!process_query()) GTEST_SKIP() << "the process query cannot run here";
  struct Case {
    const char* name;
    const char* script;
    bool live;
  };
  const Case cases[] = {
      {"zod", "version\nworker 0\nweb\nwait\n", true},
      {"nec", "version\nworker 300\nweb\nwait\n", true},
      {"bud", "version\nworker 300\nwait\n", false},
  };
  std::vector<std::string> piers;
  for (const auto& c : cases) piers.push_back(make_pier(ships_, c.name, c.script));
  known_ships(piers);
  start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(piers[i]);
    ASSERT_TRUE(call("boot_existing", {{"pierPath", piers[i]}})["ok"].get<bool>());
    ASSERT_TRUE(eventually(
        [&] { return fake_urbit::records_of(record_, "worker-start").size() == i + 1; }));
    const std::string status = cases[i].live ? "running" : "booting";
    ASSERT_TRUE(eventually([&] { return record(piers[i]).value("status", "") == status; }));
    EXPECT_EQ(error_of(delete_ship(piers[i])), "<ok>");
    EXPECT_FALSE(fs::exists(piers[i]));
    EXPECT_FALSE(platform::is_process_alive(workers().at(i))) << "its worker is gone";
  }
  expect_canaries();
  EXPECT_EQ(stored_piers(), std::vector<std::string>{});
}

// A worker that outlives its launcher by more than the deletion waits keeps the pier, and the
// refusal names it; once it has gone the pier is deleted.
TEST_F(DeleteShip, AWorkerThatOutlivesTheWaitKeepsThePier) {
  if (!process_query()) GTEST_SKIP() << "the process query cannot run here";
  const std::string zod = make_pier(ships_, "zod", "version\nworker 40000\nwait\n");
  known_ships({zod});
  start();
  ASSERT_TRUE(call("boot_existing", {{"pierPath", zod}})["ok"].get<bool>());
  ASSERT_TRUE(eventually([&] { return workers().size() == 1; }));
  const std::uint32_t worker = workers().front();
  EXPECT_EQ(error_of(delete_ship(zod)),
            fmt::format("Refusing to delete {}: its runtime's process {} still runs 5 s after the "
                        "ship was ended",
                        zod, worker));
  expect_canaries({fs::path(zod)});
  EXPECT_EQ(stored_piers(), std::vector<std::string>{zod});
  ASSERT_TRUE(platform::kill_process_tree(worker));
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
}

// A known pier run by hand from a runtime file the record does not name: its lock file names a
// live runtime, so the pier is not free. No start puts a second runtime beside it, a stop does
// not end it (its program is not the record's), and the pier is not deleted under it.
TEST_F(DeleteShip, APierRunByHandFromAnotherRuntimeFileIsTaken) {
  if (!process_query()) GTEST_SKIP() << "the process query cannot run here";
  const fs::path elsewhere = base_ / "elsewhere";
  for (const std::string& name : {fake_urbit::runtime_name()}) {
    SCOPED_TRACE(name);
    const fs::path pier = ships_ / ("zod-" + name);
    write_file(pier / ".urb" / "log" / "0i0.txt", "events");
    write_file(pier / "canary.txt", pier.string());
    const auto program = install_stand_in(elsewhere, name, "version\nwait\n");
    known_ships({pier.string()});
    start();
    auto outside = run_by_hand(program, {"-t", pier.string()});
    ASSERT_TRUE(outside);
    ASSERT_TRUE(eventually([&] { return fs::exists(pier / ".urb" / "lock"); }));
    const std::string ship = pier.filename().string();
    EXPECT_EQ(error_of(call("boot_existing", {{"pierPath", pier.string()}})),
              ship + " is already running");
    EXPECT_EQ(error_of(call("stop_ship_main", {{"pierPath", pier.string()}})), "<ok>");
    EXPECT_EQ(error_of(delete_ship(pier.string())),
              "Refusing to delete " + pier.string() + ": a runtime is running on " + pier.string());
    EXPECT_FALSE(outside->try_wait().value_or(std::nullopt).has_value()) << "it runs on";
    expect_canaries({pier});
    EXPECT_EQ(runs("run").size(), 1u) << "no runtime beside it";
    ASSERT_TRUE(platform::kill_process_tree(outside->id()));
    (void)finish_host();
    fs::remove(record_);
  }
}

// Another record's pier inside the folder is refused before anything changes; with the inner
// ship deleted first, the outer one goes too.
TEST_F(DeleteShip, AFolderThatHoldsAKnownPierIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  const std::string inner = make_pier(fs::path(zod), "inner");
  known_ships({zod, inner});
  start();
  EXPECT_EQ(error_of(delete_ship(zod)),
            "Refusing to delete " + zod + ": it holds the known pier " + inner);
  expect_canaries({fs::path(zod), fs::path(inner)});
  EXPECT_EQ(stored_piers(), (std::vector<std::string>{zod, inner}));
  EXPECT_EQ(error_of(delete_ship(inner)), "<ok>");
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  expect_canaries();
}

// A running ship whose folder some other runtime works in: a pier inside that no record names,
// with a runtime started by hand (found by its lock file, or without one by the process itself:
// its own copy, or a runtime whose pier argument lies inside), or a runtime of a pier elsewhere
// working from a folder inside. Every one refuses the deletion before anything changes: the
// ship runs on, the other runtime too, and its record and every file stay.
TEST_F(DeleteShip, ALiveRuntimeInsideRefusesBeforeTheShipIsEnded) {
  if (!process_query()) GTEST_SKIP() << "the process query cannot run here";
  enum class Runs { OwnCopy, RecordsRuntime, ElsewhereFromInside };
  struct Case {
    const char* what;
    Runs runs;
    bool lock;
  };
  const Case cases[] = {
      {"own copy, lock", Runs::OwnCopy, true},
      {"own copy, no lock", Runs::OwnCopy, false},
      {"record's runtime, lock", Runs::RecordsRuntime, true},
      {"record's runtime, no lock", Runs::RecordsRuntime, false},
      {"another pier's runtime working inside", Runs::ElsewhereFromInside, false}};
  const std::string bus = make_pier(ships_, "bus");
  std::vector<std::string> piers;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    piers.push_back(make_pier(ships_, "zod" + std::to_string(i)));
  }
  known_ships(piers);
  start();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string& zod = piers[i];
    ASSERT_TRUE(call("boot_existing", {{"pierPath", zod}})["ok"].get<bool>());
    ASSERT_TRUE(eventually([&] { return record(zod).contains("pid"); }));
    const std::uint32_t own = record(zod)["pid"].get<std::uint32_t>();
    const std::string script = std::string(c.lock ? "" : "set lock off\n") + "version\nwait\n";
    std::unique_ptr<platform::Child> other;
    std::string place;
    if (c.runs == Runs::ElsewhereFromInside) {
      place = (fs::path(zod) / "work").string();
      fs::create_directories(place);
      FakeStart outside;
      outside.program = runtime_;
      outside.args = {"-t", bus};
      outside.working_dir = place;
      outside.out = outside.err = platform::StdioKind::Null;
      outside.record = record_;
      other = start_fake(outside);
    } else {
      place = make_pier(fs::path(zod), "inner", script);
      write_stand_in_script(ships_, script);
      other = c.runs == Runs::OwnCopy
                  ? run_by_hand(fs::path(place) / fake_urbit::pier_copy_name(), {"-t"})
                  : run_by_hand(runtime_, {"-t", place});
    }
    ASSERT_TRUE(other);
    ASSERT_TRUE(eventually([&] { return runs("run").size() == 2 * i + 2; }));
    if (c.lock) {
      ASSERT_TRUE(eventually([&] { return fs::exists(fs::path(place) / ".urb" / "lock"); }));
    }
    EXPECT_EQ(error_of(delete_ship(zod)),
              "Refusing to delete " + zod + ": a runtime is running on " + place);
    EXPECT_TRUE(platform::is_process_alive(own)) << "the ship was not ended";
    EXPECT_NE(record(zod).value("status", ""), "stopped");
    EXPECT_EQ(call("is_ship_running", {{"pierPath", zod}})["value"], true);
    EXPECT_FALSE(other->try_wait().value_or(std::nullopt).has_value()) << "it runs on";
    expect_canaries({fs::path(zod), fs::path(bus)});
    ASSERT_TRUE(platform::kill_process_tree(other->id()));
    write_stand_in_script(ships_, "version\nwait\n");
  }
  EXPECT_EQ(stored_piers(), piers);
}

// A program that is no runtime, run from a file inside the pier (a copy of a tool), keeps
// nothing: the pier is deleted.
TEST_F(DeleteShip, AProgramThatIsNoRuntimeKeepsNoPier) {
  if (!process_query()) GTEST_SKIP() << "the process query cannot run here";
  const std::string zod = make_pier(ships_, "zod");
  known_ships({zod});
  start();
  const auto tool = install_stand_in(fs::path(zod) / "tools", "sleep", "set lock off\nwait\n");
  FakeStart outside;
  outside.program = tool;
  outside.args = {"600"};
  outside.working_dir = fs::path(zod) / "tools";
  outside.out = outside.err = platform::StdioKind::Null;
  auto sleeper = start_fake(outside);
  ASSERT_TRUE(sleeper);
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  expect_canaries();
  (void)sleeper->kill();
  (void)sleeper->wait();
}

// A deletion and a start of a pier inside the folder, the start sent a little later each time:
// never do both go ahead. Either the start is refused and the folder goes, or the start came
// first and the deletion is refused at once (the start then runs, or fails on its own: here it
// finds no runtime to fetch), and the folder stays whole.
TEST_F(DeleteShip, NoStartBeginsInsideAFolderBeingDeleted) {
  constexpr int kTries = 12;
  // Enough files that each deletion lasts past the latest start, 55 ms after it: 3000 take about
  // 60 ms to delete on Linux. Under Wine a file costs some hundred times that, so a tenth of
  // them still lasts some 700 ms there (and 3000 cost the case two minutes of making them).
  const int files = on_windows() ? 300 : 3000;
  std::vector<std::string> piers;
  for (int i = 0; i < kTries; ++i) {
    const std::string zod = make_pier(ships_, "zod" + std::to_string(i));
    for (int f = 0; f < files; ++f) {
      std::ofstream(fs::path(zod) / ".urb" / "log" / ("f" + std::to_string(f))) << f;
    }
    (void)make_pier(fs::path(zod), "inner");
    piers.push_back(zod);
  }
  known_ships(piers);
  start();
  int booted = 0;
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(piers[i]);
    const std::string inner = piers[i] + "/inner";
    const int first = 1000 + 2 * i;
    host().send_line(
        Json{{"id", first}, {"cmd", "delete_ship"}, {"args", {{"pierPath", piers[i]}}}}.dump());
    // The start follows 0 to 55 ms behind, to meet the deletion at every stage.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
    host().send_line(
        Json{{"id", first + 1}, {"cmd", "boot_existing"}, {"args", {{"pierPath", inner}}}}.dump());
    const Json deleted = host().wait_reply(first);
    const Json start = host().wait_reply(first + 1);
    EXPECT_FALSE(deleted.value("ok", false) && start.value("ok", false))
        << error_of(deleted) << " / " << error_of(start);
    if (start.value("ok", false)) {
      ++booted;
      started_.push_back(inner);
      EXPECT_EQ(read_file(fs::path(inner) / "canary.txt"), (fs::path(piers[i]) / "inner").string());
      EXPECT_TRUE(fs::exists(fs::path(piers[i]) / ".urb")) << "the outer pier stays whole";
    } else if (deleted.value("ok", false)) {
      EXPECT_FALSE(fs::exists(piers[i])) << error_of(start);
    } else {
      EXPECT_EQ(error_of(deleted),
                "Refusing to delete " + piers[i] + ": a start of " + inner + " is under way");
      EXPECT_EQ(read_file(fs::path(inner) / "canary.txt"), (fs::path(piers[i]) / "inner").string())
          << "the folder stays whole";
    }
  }
  EXPECT_EQ(runs("run").size(), static_cast<std::size_t>(booted)) << "no runtime began unseen";
  expect_canaries();
}

// A pier holding a chain of thousands of nested folders is deleted like any other, with every
// canary around it intact.
TEST_F(DeleteShip, APierHoldingAVeryDeepChainIsDeleted) {
  if (on_windows()) GTEST_SKIP() << "Windows paths stop long before such a chain";
  const std::string zod = make_pier(ships_, "zod");
  // Made from inside, a level at a time: no path of the chain is ever spelled whole.
  {
    const fs::path before = fs::current_path();
    fs::current_path(zod);
    for (int level = 0; level < 8000; ++level) {
      fs::create_directory("d");
      fs::current_path("d");
    }
    std::ofstream("bottom.txt") << "deep";
    fs::current_path(before);
  }
  known_ships({zod});
  start();
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  expect_canaries();
}

// While the pier is deleted, a folder on its path is swapped again and again for a link to a
// decoy holding a folder of the pier's name (no pier) and a canary. A deletion either deletes the
// pier itself or is refused; the decoy is never touched.
TEST_F(DeleteShip, AFolderSwappedForALinkNeverLeadsTheDeletionAway) {
  if (on_windows()) GTEST_SKIP() << "Wine makes no links here";
  const fs::path outer = ships_ / "outer";
  const fs::path moved = ships_ / "outer.real";
  const fs::path decoy = base_ / "decoy";
  write_file(decoy / "zod" / "canary.txt", "decoy");
  write_file(decoy / "zod" / "keep" / "canary.txt", "decoy");
  constexpr int kTries = 40;
  std::vector<std::string> piers;
  for (int i = 0; i < kTries; ++i) {
    const std::string pier = make_pier(outer, "zod" + std::to_string(i));
    for (int f = 0; f < 200; ++f) write_file(fs::path(pier) / "files" / std::to_string(f), "x");
    fs::create_directories(decoy / ("zod" + std::to_string(i)) / "keep");
    write_file(decoy / ("zod" + std::to_string(i)) / "keep" / "canary.txt", "decoy");
    piers.push_back(pier);
  }
  known_ships(piers);
  start();
  std::atomic<bool> over{false};
  std::thread swapper([&] {
    while (!over) {
      std::error_code ec;
      fs::rename(outer, moved, ec);
      if (ec) continue;
      fs::create_directory_symlink(decoy, outer, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      fs::remove(outer, ec);
      fs::rename(moved, outer, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Asked directly: the case's own look at where a path leads meets the swap as the program does,
  // and every place it can lead (the pier, the decoy) lies in the base.
  for (const auto& pier : piers) (void)call("delete_ship", {{"pierPath", pier}});
  over = true;
  swapper.join();
  for (int i = 0; i < kTries; ++i) {
    EXPECT_EQ(read_file(decoy / ("zod" + std::to_string(i)) / "keep" / "canary.txt"), "decoy") << i;
  }
  EXPECT_EQ(read_file(decoy / "zod" / "canary.txt"), "decoy");
  expect_canaries();
}

// A folder mounted inside the pier (a drive, a bind mount) keeps the whole pier: nothing is
// deleted on either file system.
TEST_F(DeleteShip, APierWithAnotherFileSystemInsideIsNotDeleted) {
  if (on_windows()) GTEST_SKIP() << "mounts are made with the Linux mount command here";
  const std::string zod = make_pier(ships_, "zod");
  const fs::path mounted = fs::path(zod) / "drive";
  fs::create_directories(mounted);
  const std::string mount = "mount -t tmpfs zorvek-test '" + mounted.string() + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "no file system can be mounted here";
  struct Unmount {
    fs::path at;
    ~Unmount() { (void)std::system(("umount '" + at.string() + "'").c_str()); }
  } unmount{mounted};
  write_file(mounted / "canary.txt", mounted.string());
  known_ships({zod});
  start();
  EXPECT_EQ(
      error_of(delete_ship(zod)),
      "Refusing to delete " + zod + ": another file system is mounted at " + mounted.string());
  expect_canaries({fs::path(zod), mounted});
  EXPECT_EQ(stored_piers(), std::vector<std::string>{zod});
}

// A path the system cannot resolve (a link loop, a missing folder before `..`) is never folded
// as text into another folder: the deletion is refused and nothing changes.
TEST_F(DeleteShip, APathTheSystemCannotResolveIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  std::error_code ec;
  fs::create_directory_symlink(fs::path(zod) / "loop", fs::path(zod) / "loop", ec);
  if (ec) GTEST_SKIP() << "links cannot be made here";
  const std::vector<std::string> piers = {zod + "/loop/..", zod + "/missing/.."};
  known_ships(piers);
  start();
  for (const auto& pier : piers) {
    SCOPED_TRACE(pier);
    // Sent as they are: they lead nowhere the test could check beforehand.
    const std::string refused = error_of(call("delete_ship", {{"pierPath", pier}}));
    EXPECT_TRUE(
        refused.starts_with("Refusing to delete " + pier + ": its path cannot be resolved ("))
        << refused;
  }
  expect_canaries({fs::path(zod)});
  EXPECT_EQ(stored_piers(), piers);
}

// A file the system will not remove stops the deletion: what is left still holds `.urb`, so it
// is a pier that can be deleted again once the file can go.
TEST_F(DeleteShip, ADeletionStoppedHalfWayLeavesAPier) {
  if (on_windows()) GTEST_SKIP() << "files are made immutable with the Linux chattr command here";
  const std::string zod = make_pier(ships_, "zod");
  const fs::path stuck = fs::path(zod) / "stuck.txt";
  write_file(stuck, "stuck");
  if (std::system(("chattr +i '" + stuck.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no file can be made immutable here";
  }
  known_ships({zod});
  start();
  EXPECT_TRUE(error_of(delete_ship(zod)).starts_with("Failed to delete pier: "))
      << "the text stays";
  EXPECT_TRUE(fs::is_directory(fs::path(zod) / ".urb")) << "still a pier";
  EXPECT_EQ(std::system(("chattr -i '" + stuck.string() + "'").c_str()), 0);
  ASSERT_TRUE(call("boot_existing", {{"pierPath", zod}})["ok"].get<bool>()) << "it boots again";
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  expect_canaries();
}

// Records a damaged, hand-edited or copied ships file may hold: none names a pier, and none is
// deleted. The folder that a path leads to is what is judged, so `..` after a link goes up from
// where the link leads.
TEST_F(DeleteShip, NoFolderButAPierIsDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  (void)make_pier(ships_, "nec");
  struct Case {
    std::string pier;
    std::string refusal;
  };
  const std::string not_a_pier = ": it is not a pier (it holds no .urb folder)";
  std::vector<Case> cases = {
      {(ships_ / "plain").string(), not_a_pier},
      {ships_.string(), not_a_pier},
      {zod + "/..", not_a_pier},
      {"sub", not_a_pier},
      {base_.string(), ": it is the program's data folder or a folder that holds it"},
  };
  // Windows takes the home folder from the system's profile folder, not from the environment.
  const std::string home = on_windows() ? not_a_pier : ": it is the home folder";
  cases.push_back({home_.string(), home});
  const bool links = link("inside", home_ / "inside") && link("plain", ships_ / "plain");
  if (links) {
    cases.push_back({(links_ / "inside" / "..").string(), home});
    cases.push_back({(links_ / "plain").string() + "/", not_a_pier});
  }
  std::vector<std::string> piers;
  for (const auto& c : cases) piers.push_back(c.pier);
  known_ships(piers);
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier);
    EXPECT_EQ(error_of(delete_ship(c.pier)), "Refusing to delete " + c.pier + c.refusal);
  }
  expect_canaries({fs::path(zod), ships_ / "nec"});
  EXPECT_TRUE(fs::exists(fs::path(runtime_)));
  EXPECT_EQ(stored_piers(), piers) << "every record stays in the ships file";
  EXPECT_EQ(call("get_running_ships", Json::object())["value"].size(), piers.size());
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// A pier is deleted as the folder its path leads to, itself: through a link in the path too,
// and a link inside it goes as a link.
TEST_F(DeleteShip, APierIsDeletedAsTheFolderItsPathLeadsTo) {
  const std::string zod = make_pier(ships_, "zod");
  const std::string nec = make_pier(ships_, "nec");
  std::error_code ec;
  fs::create_directory_symlink(ships_ / "plain", fs::path(zod) / "to-plain", ec);
  const bool links = !ec && link("nec", nec);
  const std::string nec_text = links ? (links_ / "nec").string() : nec;
  known_ships({zod, nec_text});
  start();
  EXPECT_EQ(error_of(delete_ship(zod)), "<ok>");
  EXPECT_EQ(error_of(delete_ship(nec_text)), "<ok>");
  EXPECT_FALSE(fs::exists(zod));
  EXPECT_FALSE(fs::exists(nec));
  expect_canaries();
  EXPECT_EQ(stored_piers(), std::vector<std::string>{});
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// A runtime of the pier that runs under another spelling, or one of a pier inside the folder,
// keeps the folder: the record, the ships file and every file stay, and the runtime runs on.
TEST_F(DeleteShip, APierARuntimeWorksOnIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod");
  (void)fake_urbit::install(zod, fake_urbit::runtime_name());  // beside the inner pier
  write_stand_in_script(zod, "version\nwait\n");
  const std::string inner = make_pier(fs::path(zod), "inner");
  const std::string nec = make_pier(ships_, "nec");
  const bool links = link("nec", nec);
  if (links) {
    (void)fake_urbit::install(links_, fake_urbit::runtime_name());
    write_stand_in_script(links_, "version\nwait\n");
  }
  known_ships({zod, inner, nec});
  start();
  for (const auto& pier : {zod, inner}) {
    ASSERT_TRUE(call("boot_existing", {{"pierPath", pier}})["ok"].get<bool>()) << pier;
  }
  ASSERT_EQ(error_of(call("stop_ship_main", {{"pierPath", zod}})), "<ok>");
  // Known or not, the inner pier keeps the folder; known, it is named before its runtime.
  EXPECT_EQ(error_of(delete_ship(zod)),
            "Refusing to delete " + zod + ": it holds the known pier " + inner);
  EXPECT_EQ(call("is_ship_running", {{"pierPath", inner}})["value"], true);
  if (links) {
    const std::string through = (links_ / "nec").string();
    ASSERT_TRUE(call("boot_existing", {{"pierPath", through}})["ok"].get<bool>());
    EXPECT_EQ(error_of(delete_ship(nec)),
              "Refusing to delete " + nec + ": a runtime is running on " + through);
    EXPECT_EQ(call("is_ship_running", {{"pierPath", through}})["value"], true);
  }
  expect_canaries({fs::path(zod), fs::path(inner), fs::path(nec)});
  EXPECT_EQ(stored_piers().size(), links ? 4u : 3u) << "the records stay";
  started_ = {inner, (links_ / "nec").string()};
  if (!links) GTEST_SKIP() << "links cannot be made here; their cases did not run";
}

// While maintenance runs the runtime on the pier, the pier stays; the run ends by itself and
// starts the ship again.
TEST_F(DeleteShip, APierMaintenanceWorksOnIsNotDeleted) {
  const std::string zod = make_pier(ships_, "zod", "version\nwait\n" + gated_run_sections(gate_));
  known_ships({zod});
  start();
  started_ = {zod};
  for (const auto& c : kGatedRuns) {
    SCOPED_TRACE(c.command);
    std::error_code ec;
    fs::remove(gate_, ec);
    ASSERT_TRUE(call(c.command, {{"pierPath", zod}})["ok"].get<bool>());
    ASSERT_TRUE(eventually([&] { return runs(c.section).size() == 1; }));
    EXPECT_EQ(error_of(delete_ship(zod)), "Maintenance already running for " + zod);
    expect_canaries({fs::path(zod)});
    EXPECT_EQ(stored_piers(), std::vector<std::string>{zod});
    (void)std::ofstream(gate_);
    EXPECT_EQ(wait_event(c.done).value("success", false), true);
  }
}

}  // namespace
}  // namespace zorvek::testing

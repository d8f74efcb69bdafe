// Lock files, the runtimes they name and orphan reaping, against runtimes left running.
#include "ships/pier_lock.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "platform/process_alive.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/orphans.hpp"
#include "ships/pier_runtimes.hpp"
#include "tests/support/fake_child.hpp"

namespace zorvek::ships {
namespace {

using testing::FakeStart;
using testing::TempDir;

class PierLock : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::set_clock(std::make_shared<platform::FastClock>(100));
  }
  void TearDown() override { platform::set_clock(previous_); }

  static void write_lock(const std::filesystem::path& pier, std::string_view content) {
    std::filesystem::create_directories(pier / ".urb");
    // Binary mode keeps the bytes as given, with no change of line endings on Windows. Each call
    // replaces the old content, and the temporary stream closes the file at the end of the
    // statement, before anything reads it.
    std::ofstream(pier / ".urb" / "lock", std::ios::binary) << content;
  }
  // A record as saved while the ship ran. Its pid, 77, never matches the id in the lock, so the
  // tests show that reaping goes by the lock and not by the record.
  static state::ShipInfo record_for(const std::filesystem::path& pier) {
    state::ShipInfo ship;
    ship.name = "zod";
    ship.pier_path = pier.string();
    ship.status = "running";
    ship.pid = 77;
    ship.url = "http://localhost:8080";
    ship.loopback_port = 12321;
    ship.conn_port = "/x/conn.sock";
    return ship;
  }
  static std::string reap_messages(state::ShipInfo ship, state::ShipInfo* result = nullptr) {
    ::testing::internal::CaptureStderr();
    // The capture spans this one call, so the text is exactly what reaping said and tests can
    // compare it whole, the empty string included.
    auto reaped = reap_orphan_on_load(std::move(ship));
    if (result) *result = reaped;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  std::shared_ptr<platform::Clock> previous_;
};

TEST_F(PierLock, AliveOnlyWhenTheLockNamesARunningProcess) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  EXPECT_FALSE(is_pier_process_alive(pier.string())) << "no .urb folder";
  write_lock(pier, "nonsense");
  EXPECT_FALSE(is_pier_process_alive(pier.string()));
  // A line ending after the id is accepted. The test's own id is used because that process is
  // certain to be alive.
  write_lock(pier, std::to_string(platform::current_process_id()) + "\n");
  EXPECT_TRUE(is_pier_process_alive(pier.string()));
  // This is 2^32 - 1, the largest value that fits the 32-bit ids used here: it reads as a number
  // but names no running process.
  write_lock(pier, "4294967295");
  EXPECT_FALSE(is_pier_process_alive(pier.string()));
}

TEST_F(PierLock, FilesThatSayNothingAreReportedAndTheShipComesOutStopped) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> prepare;
    std::string message;
  };
  // An empty lock counts as an invalid id, not as a missing lock, and a sign before the digits is
  // refused. In the last case the lock exists but is a folder, so reading it fails.
  const Case cases[] = {
      {"no lock", [](const auto&) {},
       "[zorvek] No lock file found for zod, assuming clean shutdown\n"},
      {"bad pid", [](const auto& p) { write_lock(p, "-12"); },
       "[zorvek] Invalid PID in lock file for zod\n"},
      {"empty", [](const auto& p) { write_lock(p, ""); },
       "[zorvek] Invalid PID in lock file for zod\n"},
      {"not text", [](const auto& p) { write_lock(p, "12\xFF"); },
       "[zorvek] Could not read lock file for zod: stream did not contain valid UTF-8\n"},
      {"a folder", [](const auto& p) { std::filesystem::create_directories(p / ".urb" / "lock"); },
       "[zorvek] Could not read lock file for zod: "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a pier of its own, p1, p2 and so on, so no lock is left over from the case
    // before. The messages still say "zod" because they use the record's name.
    const auto pier = dir.path() / ("p" + std::to_string(++n));
    c.prepare(pier);
    state::ShipInfo reaped;
    const std::string said = reap_messages(record_for(pier), &reaped);
    // Only the start is compared, since the folder case ends in an error text that depends on the
    // system.
    EXPECT_TRUE(said.starts_with(c.message)) << said;
    EXPECT_EQ(reaped.status, "stopped");
    EXPECT_FALSE(reaped.pid.has_value());
    // Reaping resets the status and pid alone. The addresses of the old run stay until a later
    // boot clears them, as boot_existing does.
    EXPECT_EQ(reaped.url, "http://localhost:8080") << "everything else stays as loaded";
    EXPECT_EQ(reaped.loopback_port, 12321);
    EXPECT_EQ(reaped.conn_port, "/x/conn.sock");
  }
}

TEST_F(PierLock, ALiveOrphanOfThisPierIsKilledAndItsLockRemoved) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  // Asked before anything runs: the child the orphan starts would outlive a skip.
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }
  // The copy lies inside the pier, which is how "-t" alone is enough to tie the process to this
  // pier.
  const auto run = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  FakeStart start;
  start.program = run;
  start.args = {"-t"};
  // "print up" comes after "spawn-child", so once "up" has been read the child exists and its
  // record can be looked up. The lock is not turned off, so the runtime writes it itself.
  start.script = "spawn-child\nprint up\nwait";
  start.record = dir.path() / "record.jsonl";
  start.err = platform::StdioKind::Null;
  auto orphan = testing::start_fake(start);
  ASSERT_TRUE(orphan);
  testing::Collector out(orphan->take_stdout());
  ASSERT_TRUE(out.wait_for("up"));
  ASSERT_TRUE(is_pier_process_alive(pier.string())) << "the runtime wrote its lock";
  const auto grandchild =
      fake_urbit::records_of(start.record, "child").at(0)["child"].get<std::uint32_t>();

  const std::string said = reap_messages(record_for(pier));
  // The id in the message is the one from the lock, not the record's 77.
  EXPECT_EQ(said, "[zorvek] Found orphaned process " + std::to_string(orphan->id()) +
                      " for pier zod, terminating...\n");
  // The test is the orphan's parent, so it also has to wait for the process: on POSIX a killed
  // child stays listed until its parent does.
  EXPECT_TRUE(out.wait_end());
  (void)orphan->wait();
  EXPECT_FALSE(std::filesystem::exists(pier / ".urb" / "lock"));
  // The grandchild is not the test's own child and cannot be waited for, so its end is polled.
  EXPECT_TRUE(testing::eventually([&] { return !platform::is_process_alive(grandchild); }))
      << "the whole tree goes";
}

TEST_F(PierLock, ALockNamingAnUnrelatedLiveProcessLeavesItAlone) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  // Alive, and even naming the pier in its arguments, but not a runtime.
  FakeStart start;
  // The pier's path stands in the arguments, so a check that only searched the command line for it
  // would take this process for the pier's runtime.
  start.args = {"-t", pier.string()};
  start.script = "set lock off\nwait";
  start.out = start.err = platform::StdioKind::Null;
  auto bystander = testing::start_fake(start);
  ASSERT_TRUE(bystander);
  // The second id is the test's own: if a live id in the lock were enough to kill, the test run
  // itself would end here.
  for (std::uint32_t pid : {bystander->id(), platform::current_process_id()}) {
    SCOPED_TRACE(pid);
    write_lock(pier, std::to_string(pid));
    state::ShipInfo reaped;
    EXPECT_EQ(reap_messages(record_for(pier), &reaped), "");
    // The ship still comes out stopped, since neither process is its runtime.
    EXPECT_EQ(reaped.status, "stopped");
    EXPECT_TRUE(std::filesystem::exists(pier / ".urb" / "lock")) << "the lock stays";
    EXPECT_TRUE(platform::is_process_alive(pid));
  }
  // An empty optional means that the process has not ended.
  EXPECT_EQ(bystander->try_wait().value(), std::optional<int>());
  (void)bystander->kill();
  (void)bystander->wait();
}

// A stale lock whose id now belongs to the live runtime of another pier, one of the same name
// in another folder or one inside this pier, ends nothing.
TEST_F(PierLock, AStaleLockNeverEndsAnotherPiersRuntime) {
  TempDir dir;
  const auto urbit = fake_urbit::install(dir.path(), fake_urbit::runtime_name());
  const auto pier = dir.path() / "zod";
  std::filesystem::create_directories(dir.path() / "elsewhere" / "zod" / ".urb");
  std::filesystem::create_directories(pier / "inner" / ".urb");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::filesystem::path cwd;
  };
  // In the first case "zod" is relative to the working directory and so means elsewhere/zod,
  // though the pier under test has the same name. In the second the path begins with this pier's
  // path but goes on to "inner", so a comparison by prefix would be wrong.
  const Case cases[] = {
      {"elsewhere/zod", {"-c", "zod", "-t"}, dir.path() / "elsewhere"},
      {"zod/inner", {"-c", (pier / "inner").string(), "-t"}, dir.path()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStart start;
    start.program = urbit;
    start.args = c.args;
    start.working_dir = c.cwd;
    start.script = "set lock off\nwait";
    start.out = start.err = platform::StdioKind::Null;
    auto other = testing::start_fake(start);
    ASSERT_TRUE(other);
    // The process is already running at this point, so it must be ended before the skip leaves the
    // test.
    if (auto listed = platform::list_processes(); !listed) {
      (void)other->kill();
      (void)other->wait();
      GTEST_SKIP() << "the process query cannot run here: " << listed.error();
    }
    write_lock(pier, std::to_string(other->id()));
    auto record = record_for(pier);
    // The record names the very program that runs, so only the pier tells the two apart.
    record.binary_path = urbit.string();
    EXPECT_EQ(reap_messages(record), "");
    EXPECT_TRUE(std::filesystem::exists(pier / ".urb" / "lock"));
    EXPECT_EQ(other->try_wait().value(), std::optional<int>()) << "it still runs";
    (void)other->kill();
    (void)other->wait();
  }
}

// Whether a pier is free, and so whether its locks may go, rests on its runtimes alone: a lock
// naming a live process that is no runtime of the pier (an id reused after a reboot) is stale.
TEST_F(PierLock, OnlyALiveRuntimeOfThePierKeepsItTaken) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  const auto write_locks = [&](std::uint32_t pid) {
    write_lock(pier, std::to_string(pid));
    testing::write_file(pier / ".vere.lock", std::to_string(pid));
  };
  if (auto listed = platform::list_processes(); !listed) {
    GTEST_SKIP() << "the process query cannot run here: " << listed.error();
  }

  write_locks(platform::current_process_id());
  EXPECT_TRUE(lock_file_present(pier.string()));
  EXPECT_TRUE(is_pier_process_alive(pier.string())) << "the lock's process lives";
  // The lock's process lives, as the line above shows, but it is no runtime of this pier, so the
  // lock is not held and the pier is free.
  EXPECT_FALSE(pier_occupants(pier.string(), "").lock_held());
  EXPECT_FALSE(pier_occupants(pier.string(), "").taken());
  EXPECT_TRUE(clear_stale_locks(pier_occupants(pier.string(), ""), StaleLocks::RuntimeLock));
  EXPECT_FALSE(lock_file_present(pier.string()));
  EXPECT_TRUE(std::filesystem::exists(pier / ".vere.lock")) << "only the runtime's lock";
  // Both locks are written anew because the first clearing removed .urb/lock; this time .vere.lock
  // must go too.
  write_locks(platform::current_process_id());
  EXPECT_TRUE(
      clear_stale_locks(pier_occupants(pier.string(), ""), StaleLocks::RuntimeAndVereLocks));
  EXPECT_FALSE(std::filesystem::exists(pier / ".urb" / "lock"));
  EXPECT_FALSE(std::filesystem::exists(pier / ".vere.lock"));

  // The pier's own runtime, which writes its lock as it starts.
  FakeStart start;
  start.program = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  start.args = {"-t"};
  start.script = "print up\nwait";
  start.record = dir.path() / "record.jsonl";
  start.err = platform::StdioKind::Null;
  auto runtime = testing::start_fake(start);
  ASSERT_TRUE(runtime);
  testing::Collector out(runtime->take_stdout());
  ASSERT_TRUE(out.wait_for("up"));
  // Written by the test once the runtime is up, so that there is a second lock which the refused
  // clearing must leave in place.
  testing::write_file(pier / ".vere.lock", "");
  const PierOccupants seen = pier_occupants(pier.string(), "");
  EXPECT_TRUE(seen.lock_held());
  EXPECT_TRUE(seen.taken());
  EXPECT_EQ(seen.endable, std::vector<std::uint32_t>{runtime->id()});
  // While a runtime of the pier lives the clearing returns false and removes neither lock.
  EXPECT_FALSE(clear_stale_locks(seen, StaleLocks::RuntimeAndVereLocks));
  EXPECT_EQ(parse_lock_pid(testing::read_file(pier / ".urb" / "lock")), runtime->id());
  EXPECT_TRUE(std::filesystem::exists(pier / ".vere.lock"));
  EXPECT_EQ(pier_runtime_copy(pier.string()), std::optional(start.program.string()));
  (void)runtime->kill();
  (void)runtime->wait();
  EXPECT_EQ(pier_runtime_copy((dir.path() / "none").string()), std::nullopt);
}

// An id that no process has differs from a missing lock, which is reported, and from a live
// orphan, whose lock is removed: here reaping stays silent and leaves the file.
TEST_F(PierLock, ALockNamingNoRunningProcessStaysAndNothingIsSaid) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  write_lock(pier, "4294967295");
  EXPECT_EQ(reap_messages(record_for(pier)), "");
  EXPECT_TRUE(std::filesystem::exists(pier / ".urb" / "lock"));
}

}  // namespace
}  // namespace zorvek::ships

// Process ids: alive or not, killing a whole tree, and what the process table tells.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "platform/internal/ended_wait.hpp"
#include "platform/kill_tree.hpp"
#include "platform/process_alive.hpp"
#include "platform/run_capture.hpp"
#include "platform/runtime_processes.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/scoped_clock.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

using testing::FakeStart;
using testing::TempDir;

// Swaps the process-wide clock for a fast one around each test and puts the former one back, so
// that no later test runs on it. The factor of 100 turns a pause of 800 ms into 8 ms. The aliases
// below reuse this fixture under the name of each group of tests.
class FastSleeps : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = set_clock(std::make_shared<FastClock>(100)); }
  void TearDown() override { set_clock(previous_); }

 private:
  std::shared_ptr<Clock> previous_;
};

using ProcessAlive = FastSleeps;

// Checks both answers for one id: alive while the script waits, dead after the kill and the wait.
// The test's own id is asked too, since a process need not be a child to count as alive.
TEST_F(ProcessAlive, RunningThenEnded) {
  TempDir dir;
  FakeStart start;
  start.script = "wait";
  start.out = start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  EXPECT_TRUE(is_process_alive(child->id()));
  EXPECT_TRUE(is_process_alive(current_process_id()));
  ASSERT_TRUE(child->kill().has_value());
  (void)child->wait();
  EXPECT_FALSE(is_process_alive(child->id()));
}

// The wait must stay after the check. Reaping the child first would remove the zombie, and the
// test would no longer cover an ended process that is still in the process table.
TEST_F(ProcessAlive, AnUnreapedChildIsDead) {
  TempDir dir;
  FakeStart start;
  start.script = "exit 0";
  start.out = start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  // Nobody has waited for it: on Linux it lingers as a zombie, on Windows as an ended process
  // whose handle we still hold.
  EXPECT_TRUE(testing::eventually([&] { return !is_process_alive(child->id()); }));
  (void)child->wait();
}

TEST_F(ProcessAlive, IdsThatCannotBeARunningProcess) {
  // Read as signed 32-bit numbers, the last three are negative. POSIX kill takes 0 as the caller's
  // own group, -1 (0xFFFFFFFF) as every process it may signal and -2 (0xFFFFFFFE) as group 2, so a
  // plain probe with such an id could wrongly answer "alive".
  for (std::uint32_t id : {0u, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(is_process_alive(id));
  }
}

using KillTree = FastSleeps;

// Wine's taskkill knows neither /T nor a tree; the real one lists "[/T]" in its help.
std::optional<std::string> tree_kill_unavailable() {
  // An empty result means a tree kill can be tested here, which is the answer on every system but
  // Windows. Otherwise the text is the reason a test gives for skipping.
  if (!testing::on_windows()) return std::nullopt;
  auto help = run_capture({"taskkill", "/?"});
  if (!help) return "taskkill cannot start: " + help.error();
  if (help->out.find("/T]") == std::string::npos && help->out.find("/t]") == std::string::npos) {
    return "this taskkill has no /T (Wine): " + help->out.substr(0, help->out.find('\n'));
  }
  return std::nullopt;
}

TEST_F(KillTree, TheWindowsFormRunsTaskkillOnTheTree) {
  // Only the argument list is built and nothing is run, so this test needs no Windows.
  EXPECT_EQ(taskkill_arguments(4242),
            (std::vector<std::string>{"taskkill", "/F", "/T", "/PID", "4242"}));
}

TEST_F(KillTree, KillsTheRuntimeAndTheChildItStarted) {
  if (auto why = tree_kill_unavailable()) GTEST_SKIP() << *why;
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  // The order matters: "spawned" is printed after the child was started, so once it arrives the
  // child's record can be read without polling.
  start.script = "spawn-child\nprint spawned\nwait";
  start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  testing::Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_for("spawned"));
  const auto children = fake_urbit::records_of(start.record, "child");
  ASSERT_EQ(children.size(), 1u);
  const auto grandchild = children[0]["child"].get<std::uint32_t>();
  // Without this check the test could pass on a grandchild that had ended by itself before the
  // kill.
  ASSERT_TRUE(is_process_alive(grandchild));

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(kill_process_tree(child->id()).has_value());
  // The 800 ms pause takes 8 ms on the fixture's clock. Only the lower bound is checked, because a
  // busy machine can make the kill take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(8))
      << "the 800 ms pause goes through the clock";
  // A reader sees the end of a pipe only when its last write end is closed, so this also shows
  // that no process of the tree still holds it.
  EXPECT_TRUE(out.wait_end());
  (void)child->wait();
  // The grandchild is not our child and cannot be waited for, so its id is polled until it counts
  // as dead.
  EXPECT_TRUE(testing::eventually([&] { return !is_process_alive(grandchild); }));
}

// Like the real runtime, the stand-in's child lives on when its parent ends alone: that is how
// runtimes outlive the program that started them, and why only a tree kill ends them.
TEST_F(KillTree, AChildOutlivesAParentKilledAlone) {
  // The set-up is that of the tree kill test, but only the parent is killed. The grandchild must
  // still be alive after the parent has been reaped, which shows that a tree kill has something
  // more to do.
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.script = "spawn-child\nprint spawned\nwait";
  start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  testing::Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_for("spawned"));
  // at(0) throws when no child was recorded, which fails the test instead of reading past the end.
  const auto grandchild =
      fake_urbit::records_of(start.record, "child").at(0)["child"].get<std::uint32_t>();
  ASSERT_TRUE(child->kill().has_value());
  (void)child->wait();
  EXPECT_TRUE(is_process_alive(grandchild));
  // Ended before the test is over; where taskkill has no /T (Wine) a tree kill would end
  // nothing, and the child is ended by its id alone.
  if (tree_kill_unavailable()) {
    (void)run_capture({"taskkill", "/F", "/PID", std::to_string(grandchild)});
  } else {
    (void)kill_process_tree(grandchild);
  }
  EXPECT_TRUE(testing::eventually([&] { return !is_process_alive(grandchild); }));
}

TEST_F(KillTree, AProcessThatIsGoneIsSuccess) {
  // As a signed number this id is -16, which names no process. Nothing to end counts as success,
  // so a caller need not check first whether the process still runs.
  EXPECT_TRUE(kill_process_tree(0xFFFFFFF0u).has_value());
  // For POSIX kill an id of 0 means the caller's own process group, which would take the test
  // program down with it.
  EXPECT_TRUE(kill_process_tree(0).has_value()) << "and never our own process group";
  if (!testing::on_windows()) {
    EXPECT_TRUE(kill_process_tree(current_process_id()).has_value()) << "nor ourselves";
  }
  EXPECT_TRUE(is_process_alive(current_process_id()));
}

TEST_F(KillTree, ManyIdsGoToTaskkillInRunsWellUnderTheCommandLineLimit) {
  const std::uint32_t two[] = {12, 4242};
  // Each id gets a /PID of its own, while the program name and the two switches appear once.
  EXPECT_EQ(taskkill_arguments(two),
            (std::vector<std::string>{"taskkill", "/F", "/T", "/PID", "12", "/PID", "4242"}));
  std::vector<std::uint32_t> ids;
  // Ids from 4000000000 to 4000004999 have ten digits, the most a 32-bit id can have, so each
  // takes the greatest possible room.
  for (std::uint32_t i = 0; i < 5000; ++i) ids.push_back(4000000000u + i);
  const auto runs = internal::taskkill_runs(ids);
  // With its /PID and two blanks an id takes 5 + 11 = 16 characters, so 5000 of them need 80000.
  // Under the limit of 20000 checked below, at least five runs are needed.
  EXPECT_GT(runs.size(), 1u) << "5000 ids do not fit one command line";
  std::vector<std::uint32_t> named;
  for (const auto& run : runs) {
    // Three fixed arguments and at least one /PID pair. This must be fatal, because the next check
    // reads the first three entries without looking at the size.
    ASSERT_GE(run.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + 3),
              (std::vector<std::string>{"taskkill", "/F", "/T"}));
    std::size_t length = 0;
    // The extra one is the blank that separates the arguments on a command line.
    for (const auto& argument : run) length += argument.size() + 1;
    EXPECT_LT(length, 20000u);
    for (std::size_t i = 3; i + 1 < run.size(); i += 2) {
      EXPECT_EQ(run[i], "/PID");
      named.push_back(static_cast<std::uint32_t>(std::stoul(run[i + 1])));
    }
  }
  // Comparing the ids of all runs put together also catches one lost or repeated where one run
  // ends and the next begins.
  EXPECT_EQ(named, ids) << "every id once, in order";
  // No ids give no command at all, rather than a taskkill that names no process.
  EXPECT_TRUE(internal::taskkill_runs({}).empty());
}

// The fast clock, counting the pauses of a kill.
class PauseCountingClock : public FastClock {
 public:
  PauseCountingClock() : FastClock(100) {}
  // Looks at the duration as it was asked for, before the base class shortens it. Shorter sleeps,
  // such as those between two looks at a process, are passed on but not counted.
  void sleep_for(std::chrono::nanoseconds duration) override {
    if (duration >= std::chrono::milliseconds(800)) ++pauses;
    FastClock::sleep_for(duration);
  }
  // Atomic, so that sleeps on different threads can be counted.
  std::atomic<int> pauses{0};
};

TEST(KillTrees, ManyProcessesEndInOneCallWithOnePauseAndAreGoneWhenItReturns) {
  if (auto why = tree_kill_unavailable()) GTEST_SKIP() << *why;
  auto clock = std::make_shared<PauseCountingClock>();
  testing::ScopedClock scoped(clock);
  TempDir dir;
  // An id that was a process and has ended is what a stop of a runtime that went away meets.
  FakeStart quick;
  quick.script = "exit 0";
  quick.out = quick.err = StdioKind::Null;
  quick.args = {"-t", dir.path().string()};
  auto ended = testing::start_fake(quick);
  ASSERT_TRUE(ended);
  const std::uint32_t gone = ended->id();
  (void)ended->wait();

  std::vector<std::unique_ptr<Child>> children;
  // The ended id comes first, so the call has to get past it and still end the 24 that follow.
  std::vector<std::uint32_t> ids{gone};
  for (int i = 0; i < 24; ++i) {
    FakeStart start;
    start.script = "wait";
    start.out = start.err = StdioKind::Null;
    start.args = {"-t", dir.path().string()};
    auto child = testing::start_fake(start);
    ASSERT_TRUE(child);
    ids.push_back(child->id());
    children.push_back(std::move(child));
  }
  // All must run before the kill, or the check after it would prove nothing.
  for (const auto& child : children) ASSERT_TRUE(is_process_alive(child->id()));

  const auto killed = kill_process_trees(ids);
  ASSERT_TRUE(killed.has_value()) << killed.error();
  for (const auto& child : children) {
    SCOPED_TRACE(child->id());
    // Asked once and without polling: the call itself has to wait until the processes have ended.
    // None has been reaped yet, so this also relies on an ended but unreaped child counting as
    // dead.
    EXPECT_FALSE(is_process_alive(child->id())) << "no look right after the kill meets it";
  }
  // Killing them one after another with a pause each would count 24 or more.
  EXPECT_EQ(clock->pauses.load(), 1) << "one pause for all of them";
  for (const auto& child : children) (void)child->wait();
}

TEST(KillTrees, OneKillWaitsForItsProcessToEnd) {
  if (auto why = tree_kill_unavailable()) GTEST_SKIP() << *why;
  testing::ScopedClock scoped(std::make_shared<FastClock>(100));
  TempDir dir;
  FakeStart start;
  start.script = "wait";
  start.out = start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  ASSERT_TRUE(kill_process_tree(child->id()).has_value());
  // No polling here either: like the call for many ids, the one for a single id returns only after
  // its process has ended.
  EXPECT_FALSE(is_process_alive(child->id()));
  (void)child->wait();
}

TEST(KillTrees, NothingToKillIsSuccess) {
  testing::ScopedClock scoped(std::make_shared<FastClock>(100));
  EXPECT_TRUE(kill_process_trees({}).has_value());
  // Mixes the caller's group, -16 and the lowest negative number, as POSIX kill would read them.
  // They must be passed over, not handed to the system.
  const std::uint32_t never[] = {0, 0xFFFFFFF0u, 0x80000000u};
  EXPECT_TRUE(kill_process_trees(never).has_value());
  if (!testing::on_windows()) {
    const std::uint32_t self[] = {current_process_id()};
    EXPECT_TRUE(kill_process_trees(self).has_value()) << "never ourselves";
  }
  EXPECT_TRUE(is_process_alive(current_process_id()));
}

using RuntimeListing = FastSleeps;

TEST_F(RuntimeListing, EveryProcessIsListedWithWhatTheSystemTells) {
  TempDir dir;
  const auto folder = dir.path() / "work place";
  std::filesystem::create_directories(folder);
  FakeStart start;
  // A blank inside an argument, an empty argument and a path that is not normalised: the listing
  // has to give back the same four, neither split, dropped nor tidied.
  start.args = {"-t", "a b", "", "relative/../name"};
  start.working_dir = folder;
  start.script = "set lock off\nwait";
  start.out = start.err = StdioKind::Null;
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  std::optional<ProcessFacts> found;
  std::string failed;
  ASSERT_TRUE(testing::eventually([&] {
    auto all = list_processes();
    if (!all) {
      // A listing that fails ends the polling at once by returning true. The text is kept, and the
      // test is skipped for it only after the child has been ended.
      failed = all.error();
      return true;
    }
    EXPECT_TRUE(std::ranges::none_of(*all, [](const ProcessFacts& p) {
      return p.pid == current_process_id();
    })) << "never this program itself";
    for (const auto& process : *all) {
      // The id alone is not enough: the polling goes on until the child also shows the arguments
      // it was given.
      if (process.pid == child->id() && process.arguments == start.args) found = process;
    }
    return found.has_value();
  }));
  // A filter reads the rest of a process only when it wants its program file.
  auto wanted = list_processes([&](std::string_view executable) {
    // Paths are compared by this system's rules rather than byte by byte, both here and in the
    // check of the filtered list.
    return same_path(executable, found ? found->executable : "", this_system_path_rules());
  });
  std::optional<ProcessFacts> one;
  if (wanted) {
    for (const auto& process : *wanted) {
      if (process.pid == child->id()) one = process;
    }
  }
  (void)child->kill();
  (void)child->wait();
  // The skip and the asserts that follow come after the child was killed and reaped, since any of
  // them can leave the test and would otherwise leave the child running.
  if (!failed.empty()) GTEST_SKIP() << "the process query cannot run here: " << failed;
  ASSERT_TRUE(found);
  // Only the file names are compared on every system. The full path is checked further down, where
  // Windows is left out.
  EXPECT_EQ(std::filesystem::path(found->executable).filename(),
            std::filesystem::path(fake_urbit::program()).filename());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->arguments, start.args);
  EXPECT_EQ(one->parent, current_process_id()) << "the program that started it";
  ASSERT_TRUE(wanted);
  EXPECT_TRUE(std::ranges::all_of(*wanted, [&](const ProcessFacts& p) {
    return same_path(p.executable, found->executable, this_system_path_rules());
  })) << "no process the filter does not want";
  if (testing::on_windows()) {
    EXPECT_EQ(found->working_dir, "") << "Windows does not tell another process's folder";
  } else {
    // The temporary folder may be reached through a link while the system reports the resolved
    // path, so the expected side is resolved too.
    EXPECT_EQ(found->working_dir, std::filesystem::canonical(folder).string());
    EXPECT_EQ(one->working_dir, found->working_dir);
    EXPECT_EQ(found->executable, std::filesystem::canonical(fake_urbit::program()).string());
  }
}

TEST_F(RuntimeListing, AProcessThatHasEndedIsNotListed) {
  TempDir dir;
  FakeStart start;
  start.script = "exit 0";
  start.out = start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  (void)child->wait();
  auto all = list_processes();
  if (!all) GTEST_SKIP() << "the process query cannot run here: " << all.error();
  // The child was reaped before the listing was made, so a single look is enough.
  EXPECT_TRUE(std::ranges::none_of(
      *all, [&](const ProcessFacts& process) { return process.pid == child->id(); }));
}

}  // namespace
}  // namespace zorvek::platform

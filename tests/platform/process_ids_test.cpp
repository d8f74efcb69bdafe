// Process ids: alive or not, killing a whole tree, and finding a pier's runtimes.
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

class FastSleeps : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = set_clock(std::make_shared<FastClock>(100)); }
  void TearDown() override { set_clock(previous_); }

 private:
  std::shared_ptr<Clock> previous_;
};

using ProcessAlive = FastSleeps;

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
  for (std::uint32_t id : {0u, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(is_process_alive(id));
  }
}

using KillTree = FastSleeps;

// Wine's taskkill knows neither /T nor a tree; the real one lists "[/T]" in its help.
std::optional<std::string> tree_kill_unavailable() {
  if (!testing::on_windows()) return std::nullopt;
  auto help = run_capture({"taskkill", "/?"});
  if (!help) return "taskkill cannot start: " + help.error();
  if (help->out.find("/T]") == std::string::npos && help->out.find("/t]") == std::string::npos) {
    return "this taskkill has no /T (Wine): " + help->out.substr(0, help->out.find('\n'));
  }
  return std::nullopt;
}

TEST_F(KillTree, TheWindowsFormRunsTaskkillOnTheTree) {
  EXPECT_EQ(taskkill_arguments(4242),
            (std::vector<std::string>{"taskkill", "/F", "/T", "/PID", "4242"}));
}

TEST_F(KillTree, KillsTheRuntimeAndTheChildItStarted) {
  if (auto why = tree_kill_unavailable()) GTEST_SKIP() << *why;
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
  const auto children = fake_urbit::records_of(start.record, "child");
  ASSERT_EQ(children.size(), 1u);
  const auto grandchild = children[0]["child"].get<std::uint32_t>();
  ASSERT_TRUE(is_process_alive(grandchild));

  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(kill_process_tree(child->id()).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(8))
      << "the 800 ms pause goes through the clock";
  EXPECT_TRUE(out.wait_end());
  (void)child->wait();
  EXPECT_TRUE(testing::eventually([&] { return !is_process_alive(grandchild); }));
}

// Like the real runtime, the stand-in's child lives on when its parent ends alone: that is how
// runtimes outlive the program that started them, and why only a tree kill ends them.
TEST_F(KillTree, AChildOutlivesAParentKilledAlone) {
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
  EXPECT_TRUE(kill_process_tree(0xFFFFFFF0u).has_value());
  EXPECT_TRUE(kill_process_tree(0).has_value()) << "and never our own process group";
  if (!testing::on_windows()) {
    EXPECT_TRUE(kill_process_tree(current_process_id()).has_value()) << "nor ourselves";
  }
  EXPECT_TRUE(is_process_alive(current_process_id()));
}

TEST_F(KillTree, ManyIdsGoToTaskkillInRunsWellUnderTheCommandLineLimit) {
  const std::uint32_t two[] = {12, 4242};
  EXPECT_EQ(taskkill_arguments(two),
            (std::vector<std::string>{"taskkill", "/F", "/T", "/PID", "12", "/PID", "4242"}));
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < 5000; ++i) ids.push_back(4000000000u + i);
  const auto runs = internal::taskkill_runs(ids);
  EXPECT_GT(runs.size(), 1u) << "5000 ids do not fit one command line";
  std::vector<std::uint32_t> named;
  for (const auto& run : runs) {
    ASSERT_GE(run.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + 3),
              (std::vector<std::string>{"taskkill", "/F", "/T"}));
    std::size_t length = 0;
    for (const auto& argument : run) length += argument.size() + 1;
    EXPECT_LT(length, 20000u);
    for (std::size_t i = 3; i + 1 < run.size(); i += 2) {
      EXPECT_EQ(run[i], "/PID");
      named.push_back(static_cast<std::uint32_t>(std::stoul(run[i + 1])));
    }
  }
  EXPECT_EQ(named, ids) << "every id once, in order";
  EXPECT_TRUE(internal::taskkill_runs({}).empty());
}

// The fast clock, counting the pauses of a kill.
class PauseCountingClock : public FastClock {
 public:
  PauseCountingClock() : FastClock(100) {}
  void sleep_for(std::chrono::nanoseconds duration) override {
    if (duration >= std::chrono::milliseconds(800)) ++pauses;
    FastClock::sleep_for(duration);
  }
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
  for (const auto& child : children) ASSERT_TRUE(is_process_alive(child->id()));

  const auto killed = kill_process_trees(ids);
  ASSERT_TRUE(killed.has_value()) << killed.error();
  for (const auto& child : children) {
    SCOPED_TRACE(child->id());
    EXPECT_FALSE(is_process_alive(child->id())) << "no look right after the kill meets it";
  }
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
  EXPECT_FALSE(is_process_alive(child->id()));
  (void)child->wait();
}

TEST(KillTrees, NothingToKillIsSuccess) {
  testing::ScopedClock scoped(std::make_shared<FastClock>(100));
  EXPECT_TRUE(kill_process_trees({}).has_value());
  const std::uint32_t never[] = {0, 0xFFFFFFF0u, 0x80000000u};
  EXPECT_TRUE(kill_process_trees(never).has_value());
  if (!testing::on_windows()) {
    const std::uint32_t self[] = {current_process_id()};
    EXPECT_TRUE(kill_process_trees(self).has_value()) << "never ourselves";
  }
  EXPECT_TRUE(is_process_alive(current_process_id()));
}

class RuntimeListing : public FastSleeps {
 protected:
  // Skips when this system cannot list processes at all (PowerShell missing under Wine).
  std::vector<std::uint32_t> list(const std::filesystem::path& pier,
                                  const std::filesystem::path& runtime = {}) {
    auto ids = list_runtime_processes(pier.string(), runtime.string());
    if (!ids) {
      skipped_ = ids.error();
      return {};
    }
    return *ids;
  }
  std::string skipped_;
};

#define SKIP_IF_NO_QUERY() \
  if (!skipped_.empty()) GTEST_SKIP() << "the process query cannot run here: " << skipped_

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

TEST_F(RuntimeListing, FindsAPiersOwnRuntimesAndNoOtherPiers) {
  TempDir dir;
  const auto zod = dir.path() / "zod";
  const auto zod2 = dir.path() / "zod-2";
  const auto elsewhere = dir.path() / "elsewhere";
  const auto inner = zod / "inner";
  for (const auto& pier : {zod, zod2, elsewhere / "zod", inner}) {
    std::filesystem::create_directories(pier / ".urb");
  }
  const auto zod_run = fake_urbit::install(zod, fake_urbit::pier_copy_name());
  const auto zod2_run = fake_urbit::install(zod2, fake_urbit::pier_copy_name());
  const auto urbit = fake_urbit::install(dir.path(), fake_urbit::runtime_name());

  auto start_waiting = [](std::filesystem::path program, std::vector<std::string> args,
                          std::optional<std::filesystem::path> cwd = std::nullopt) {
    FakeStart start;
    start.program = std::move(program);
    start.args = std::move(args);
    start.working_dir = std::move(cwd);
    start.script = "set lock off\nwait";
    start.out = start.err = StdioKind::Null;
    return testing::start_fake(start);
  };
  // The pier's own `.run`, started with nothing but -t: the executable's place names the pier.
  auto own = start_waiting(zod_run, {"-t"});
  // A comet being booted by the shared runtime: `-c zod` in the pier's parent folder.
  auto comet = start_waiting(urbit, {"-c", "zod", "-t"}, dir.path());
  // A key-file boot naming the pier whole.
  auto key_boot = start_waiting(urbit, {"-w", "zod", "-G", "k", "-c", zod.string(), "-t"});
  // Another pier whose name begins with this one's.
  auto neighbour = start_waiting(zod2_run, {"-t"});
  // A comet of the same name in another folder, and a pier inside this one.
  auto namesake = start_waiting(urbit, {"-c", "zod", "-t"}, elsewhere);
  auto nested = start_waiting(urbit, {"-c", inner.string(), "-t"});
  // Not the record's runtime, though its arguments name the pier.
  auto unrelated = start_waiting(fake_urbit::program(), {"-c", zod.string()});
  const std::vector<std::unique_ptr<Child>*> all = {&own,      &comet,  &key_boot, &neighbour,
                                                    &namesake, &nested, &unrelated};
  for (auto* c : all) ASSERT_TRUE(*c);

  // Every child is listed once it has run far enough to show its command line.
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> inner_ids;
  ASSERT_TRUE(testing::eventually([&] {
    ids = list(zod, urbit);
    inner_ids = list(inner, urbit);
    return !skipped_.empty() ||
           (contains(ids, own->id()) && contains(ids, comet->id()) &&
            contains(ids, key_boot->id()) && contains(inner_ids, nested->id()));
  }));
  for (auto* c : all) (void)(*c)->kill();
  for (auto* c : all) (void)(*c)->wait();
  SKIP_IF_NO_QUERY();
  EXPECT_TRUE(contains(ids, own->id()));
  EXPECT_TRUE(contains(ids, comet->id()));
  EXPECT_TRUE(contains(ids, key_boot->id()));
  EXPECT_FALSE(contains(ids, neighbour->id())) << "zod-2 is not zod";
  EXPECT_FALSE(contains(ids, namesake->id())) << "elsewhere/zod is not zod";
  EXPECT_FALSE(contains(ids, nested->id())) << "zod/inner is not zod";
  EXPECT_FALSE(contains(ids, unrelated->id())) << "not the record's runtime";
  EXPECT_FALSE(contains(ids, current_process_id()));
  EXPECT_EQ(inner_ids, std::vector<std::uint32_t>{nested->id()});
}

TEST_F(RuntimeListing, KillRuntimeProcessesEndsThemAll) {
  TempDir dir;
  const auto pier = dir.path() / "nec";
  const auto run = fake_urbit::install(pier, fake_urbit::pier_copy_name());
  FakeStart start;
  start.program = run;
  start.args = {"-t"};
  start.script = "wait";
  start.out = start.err = StdioKind::Null;
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  ASSERT_TRUE(testing::eventually([&] {
    auto ids = list(pier);
    return !skipped_.empty() || contains(ids, child->id());
  }));
  if (!skipped_.empty()) {
    (void)child->kill();
    (void)child->wait();
    SKIP_IF_NO_QUERY();
  }
  ASSERT_TRUE(kill_runtime_processes(pier.string(), "").has_value());
  EXPECT_TRUE(
      testing::eventually([&] { return child->try_wait().value_or(std::nullopt).has_value(); }));
  EXPECT_TRUE(list(pier).empty());
}

TEST_F(RuntimeListing, APierCopyThatIsALinkClaimsOnlyRuntimesNamingThePier) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  const auto other = dir.path() / "bus";
  std::filesystem::create_directories(pier / ".urb");
  std::filesystem::create_directories(other / ".urb");
  const auto shared = fake_urbit::install(dir.path() / "shared", fake_urbit::runtime_name());
  std::error_code ec;
  std::filesystem::create_symlink(shared, pier / fake_urbit::pier_copy_name(), ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  auto start_waiting = [](std::filesystem::path program, std::vector<std::string> args) {
    FakeStart start;
    start.program = std::move(program);
    start.args = std::move(args);
    start.script = "set lock off\nwait";
    start.out = start.err = StdioKind::Null;
    return testing::start_fake(start);
  };
  // Another pier's runtime started from the shared file, and one started through the link.
  auto others = start_waiting(shared, {"-t", other.string()});
  auto through_link = start_waiting(pier / fake_urbit::pier_copy_name(), {"-t", pier.string()});
  ASSERT_TRUE(others);
  ASSERT_TRUE(through_link);
  std::vector<std::uint32_t> ids;
  const bool seen = testing::eventually([&] {
    ids = list(pier);
    return !skipped_.empty() || contains(ids, through_link->id());
  });
  for (auto* c : {&others, &through_link}) (void)(*c)->kill();
  for (auto* c : {&others, &through_link}) (void)(*c)->wait();
  SKIP_IF_NO_QUERY();
  EXPECT_TRUE(seen) << "the runtime naming the pier is the pier's";
  EXPECT_FALSE(contains(ids, others->id())) << "the shared file alone makes no process the pier's";
}

TEST_F(RuntimeListing, EveryProcessIsListedWithWhatTheSystemTells) {
  TempDir dir;
  const auto folder = dir.path() / "work place";
  std::filesystem::create_directories(folder);
  FakeStart start;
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
      failed = all.error();
      return true;
    }
    EXPECT_TRUE(std::ranges::none_of(*all, [](const ProcessFacts& p) {
      return p.pid == current_process_id();
    })) << "never this program itself";
    for (const auto& process : *all) {
      if (process.pid == child->id() && process.arguments == start.args) found = process;
    }
    return found.has_value();
  }));
  auto one = process_facts(child->id());
  (void)child->kill();
  (void)child->wait();
  if (!failed.empty()) GTEST_SKIP() << "the process query cannot run here: " << failed;
  ASSERT_TRUE(found);
  EXPECT_EQ(std::filesystem::path(found->executable).filename(),
            std::filesystem::path(fake_urbit::program()).filename());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->pid, child->id());
  EXPECT_EQ(one->arguments, start.args);
  if (testing::on_windows()) {
    EXPECT_EQ(found->working_dir, "") << "Windows does not tell another process's folder";
  } else {
    EXPECT_EQ(found->working_dir, std::filesystem::canonical(folder).string());
    EXPECT_EQ(one->working_dir, found->working_dir);
    EXPECT_EQ(found->executable, std::filesystem::canonical(fake_urbit::program()).string());
  }
}

TEST_F(RuntimeListing, AProcessThatHasEndedTellsNothing) {
  TempDir dir;
  FakeStart start;
  start.script = "exit 0";
  start.out = start.err = StdioKind::Null;
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  (void)child->wait();
  EXPECT_FALSE(process_facts(child->id()).has_value());
  EXPECT_FALSE(process_facts(0).has_value());
  EXPECT_FALSE(process_facts(0xFFFFFFF0u).has_value());
}

}  // namespace
}  // namespace zorvek::platform

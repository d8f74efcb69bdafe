// Starting programs: each kind of standard stream, working folder, environment, exit codes,
// kills, pipes that never leak into a sibling, and a program's own end at once.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/environment.hpp"
#include "platform/internal/start_again.hpp"
#include "platform/run_capture.hpp"
#include "tests/support/fake_child.hpp"
#include "tests/support/system.hpp"

namespace zorvek::platform {
namespace {

using testing::Collector;
using testing::FakeStart;
using testing::TempDir;

TEST(Spawn, PipedOutputAndErrorArriveByteForByte) {
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.args = {"--fake-section", "run", dir.path().string()};
  // The bytes FF and FE never occur in UTF-8, so any conversion of the text on the way would
  // change them. The last step leaves out the line feed, which shows that an unfinished line
  // arrives too.
  start.script = "print out \\xFF\\xFE bytes\neprint on stderr\nlong 5000\nwrite no line feed";
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout()), err(child->take_stderr());
  // Both pipes are read to their end before the wait, because a program blocked on a full pipe
  // would never exit.
  ASSERT_TRUE(out.wait_end());
  ASSERT_TRUE(err.wait_end());
  EXPECT_EQ(out.text(), "out \xFF\xFE bytes\n" + std::string(5000, 'x') + "\nno line feed");
  EXPECT_EQ(err.text(), "on stderr\n");
  EXPECT_EQ(child->wait(), 0);
  // The first take moved the pipe out of the child, so a second one comes back empty instead of
  // sharing it.
  EXPECT_FALSE(child->take_stdout()) << "a pipe is taken once";
}

TEST(Spawn, StdinLinesReachTheProgramAndClosingGivesItEndOfInput) {
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.in = StdioKind::Piped;
  start.script = "print ready\nwait";
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_for("ready"));
  auto in = child->take_stdin();
  ASSERT_TRUE(in);
  ASSERT_TRUE(in->write_all("a\n").has_value());
  ASSERT_TRUE(in->write_all("b\n").has_value());
  // The lines are recorded by the other process at its own pace, so the test polls until both are
  // there and only then compares them.
  EXPECT_TRUE(testing::eventually(
      [&] { return fake_urbit::records_of(start.record, "stdin").size() == 2; }));
  const auto lines = fake_urbit::records_of(start.record, "stdin");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["line"], "a");
  EXPECT_EQ(lines[1]["line"], "b");
  in->close();
  // After close() the writer reports an error to its caller.
  EXPECT_FALSE(in->write_all("c\n").has_value()) << "a closed writer refuses";
  ASSERT_TRUE(child->kill().has_value());
  (void)child->wait();
}

TEST(Spawn, WritingToAnEndedProgramIsAnErrorNotTheEndOfUs) {
  TempDir dir;
  FakeStart start;
  start.in = StdioKind::Piped;
  start.out = StdioKind::Null;
  start.script = "exit 0";
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  auto in = child->take_stdin();
  // The program has to be gone before the writes begin, so that nobody is left to read them.
  ASSERT_EQ(child->wait(), 0);
  std::expected<void, std::string> wrote;
  // A default std::expected<void> is a success, so the loop starts, and it stops at the first
  // error. The pipe might take some bytes before it fails, and 50 times 65536 bytes are far more
  // than it buffers. On POSIX such a write raises SIGPIPE, which by default ends the writer, so
  // reaching the next line is part of the test.
  for (int i = 0; i < 50 && wrote; ++i) wrote = in->write_all(std::string(65536, 'x'));
  EXPECT_FALSE(wrote.has_value());
}

TEST(Spawn, NullAndInheritedStreamsGiveNoPipes) {
  TempDir dir;
  // Neither kind has an end for the parent to hold, so all three takes must come back empty.
  for (StdioKind kind : {StdioKind::Null, StdioKind::Inherit}) {
    FakeStart start;
    start.in = kind;
    start.out = kind;
    start.err = StdioKind::Null;
    start.script = "exit 3";
    start.args = {"-t", dir.path().string()};
    auto child = testing::start_fake(start);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->take_stdin());
    EXPECT_FALSE(child->take_stdout());
    EXPECT_FALSE(child->take_stderr());
    EXPECT_EQ(child->wait(), 3);
    // POSIX hands out the status of an ended child only once, so the child object has to remember
    // the code after the first wait.
    EXPECT_EQ(child->try_wait().value(), std::optional<int>(3)) << "the code stays known";
  }
}

TEST(Spawn, WorkingFolderArgumentsAndEnvironmentAreThoseGiven) {
  TempDir dir;
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.working_dir = dir.path();
  start.script = "exit 0";
  // Blanks, inner quotes and a backslash at the very end are the hard cases of Windows quoting: an
  // undoubled last backslash would escape the closing quote.
  const std::string awkward = "with blank \"quoted\" back\\slash\\";
  start.args = {"-c", "zod", "-t", "", awkward};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  ASSERT_EQ(child->wait(), 0);
  const auto starts = fake_urbit::records_of(start.record, "start");
  ASSERT_EQ(starts.size(), 1u);
  const auto& argv = starts[0]["argv"];
  // The program and the five arguments given. A dropped empty argument would make it five.
  ASSERT_EQ(argv.size(), 6u);
  EXPECT_EQ(argv[1], "-c");
  EXPECT_EQ(argv[4], "") << "an empty argument survives";
  EXPECT_EQ(argv[5], awkward);
  EXPECT_EQ(std::filesystem::path(starts[0]["cwd"].get<std::string>()),
            std::filesystem::canonical(dir.path()));
  // The id the program sees for itself is the one we hold, so no shell stands between the two.
  EXPECT_EQ(starts[0]["pid"], child->id());
}

TEST(Spawn, ExtraVariablesAreAddedOrReplaceInheritedOnes) {
  // Set in the test's own environment, so a child would inherit "old" if the extra variable did
  // not replace it.
  platform::set_environment_variable("ZV_INHERITED", "old");
  // Windows names ignore case.
  const std::string replaced_name = testing::on_windows() ? "zv_inherited" : "ZV_INHERITED";
  TempDir dir;
  FakeStart start;
  start.args = {"-t", dir.path().string()};
  start.script = "printenv ZV_INHERITED\nprintenv ZV_KEPT\nexit 0";
  // On Windows this name differs from the inherited one in case only and must still replace it,
  // not stand beside it.
  start.extra_env = {{replaced_name, "new"}};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout());
  ASSERT_TRUE(out.wait_end());
  EXPECT_EQ(out.text(), "ZV_INHERITED=new\nZV_KEPT unset\n");
  (void)child->wait();
}

TEST(RunCapture, KeepsBothStreamsAndTheExitCode) {
  TempDir dir;
  const auto script = dir.path() / "script.txt";
  // More than a pipe holds on each stream: both must be drained while the program runs.
  std::ofstream(script) << "long 200000\n[run]\nlong 200000\neprint trouble\ncrash 5\n";
  // The variable is passed for this one run, so the test's own environment stays as it is.
  auto run = run_capture({fake_urbit::program().string(), "-t", (dir.path() / "zod").string()},
                         {{"FAKE_URBIT_SCRIPT", script.string()}});
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->exit_code, 5);
  // Each "long 200000" gives that many characters and a line feed, so two of them make 400002
  // bytes.
  EXPECT_EQ(run->out.size(), 2 * 200001u);
  EXPECT_EQ(run->err, "trouble\n");
  // A program that cannot start is an error, while the exit code 5 above came back as part of a
  // normal result.
  EXPECT_FALSE(run_capture({(dir.path() / "missing").string()}).has_value());
}

TEST(RunCapture, AStopKillsTheProgramAtOnceOrAsSoonAsItHasStarted) {
  TempDir dir;
  const auto script = dir.path() / "script.txt";
  const auto record = dir.path() / "record.jsonl";
  std::ofstream(script) << "print started\nwait\n";
  const std::vector<std::string> argv = {fake_urbit::program().string(), "-t",
                                         (dir.path() / "zod").string()};
  // On POSIX a kill is signal 9, reported as 128 + 9 = 137 in the manner of a shell. On Windows
  // the killed program's exit code is 1.
  const int killed = testing::on_windows() ? 1 : 128 + 9;

  // Asked for before the start: the program is killed as soon as it has started.
  std::stop_source early;
  early.request_stop();
  auto stopped = run_capture(argv, {{"FAKE_URBIT_SCRIPT", script.string()}}, early.get_token());
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_EQ(stopped->exit_code, killed);

  // Asked for from another thread while the program runs.
  std::stop_source later;
  // The lambda refers to the locals above, which must outlive the thread. They do, because the
  // future is declared after them, is destroyed first, and a future from std::async waits for its
  // thread in its destructor.
  auto running = std::async(std::launch::async, [&] {
    return run_capture(
        argv, {{"FAKE_URBIT_SCRIPT", script.string()}, {"FAKE_URBIT_RECORD", record.string()}},
        later.get_token());
  });
  // The stop is held back until the program has recorded its start. An earlier one would only
  // repeat the first case.
  ASSERT_TRUE(
      testing::eventually([&] { return !fake_urbit::records_of(record, "start").empty(); }));
  later.request_stop();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto run = running.get();
  ASSERT_TRUE(run.has_value()) << run.error();
  // The code of a kill shows that the stop ended the program, and that it did not finish by
  // itself.
  EXPECT_EQ(run->exit_code, killed);
}

TEST(Spawn, AProgramThatCannotStartIsTheSystemsError) {
  SpawnOptions options;
  options.argv = {(std::filesystem::temp_directory_path() / "no-such-runtime" / "urbit").string()};
  auto child = spawn(options);
  ASSERT_FALSE(child.has_value());
  // The number is left open, because systems report a missing path under different numbers.
  EXPECT_NE(child.error().find("(os error "), std::string::npos) << child.error();

  // This program does exist, so the only thing left to fail is the working folder.
  options.argv = {fake_urbit::program().string()};
  options.working_dir = std::filesystem::temp_directory_path() / "no-such-folder-zv";
  EXPECT_FALSE(spawn(options).has_value()) << "a missing working folder";
}

// A start the system lost before the program ran is made again, twice at most; any other failure
// is the answer at once.
TEST(Spawn, OnlyALostStartIsMadeAgainAndNoMoreThanThreeTimes) {
  // One row per run of answers. Where the starts must stop early, a further "ok" follows, so one
  // start too many would show as a wrong result and a wrong count.
  struct Case {
    const char* name;
    std::vector<std::string> answers;  // what each start gives: "ok", "lost" or another failure
    int starts;
    bool started;
  };
  const Case cases[] = {
      {"started at once", {"ok"}, 1, true},
      {"lost once", {"lost", "ok"}, 2, true},
      {"lost twice", {"lost", "lost", "ok"}, 3, true},
      {"lost every time", {"lost", "lost", "lost", "ok"}, 3, false},
      {"another failure", {"denied", "ok"}, 1, false},
      {"lost, then another failure", {"lost", "denied", "ok"}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int starts = 0;
    std::string last;
    // The first function makes a start and the second tells whether the failure was a lost one.
    // For "lost every time" three starts fail, the fourth answer is never asked for, and the
    // result is false.
    const bool started = internal::start_again_while_lost(
        [&] {
          // at() throws when more starts are made than the row has answers, so even a row without
          // a spare answer catches an extra start.
          last = c.answers.at(starts++);
          return last == "ok";
        },
        [&] { return last == "lost"; });
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(started, c.started);
  }
}

// A program that ends itself while its other threads are at work ends at once with its own code:
// its end waits for no lock one of them held when it was stopped. Many runs, since the end falls
// wherever the threads happen to be.
TEST(EndProcessNow, AProgramWhoseThreadsAreAtWorkEndsWithItsCode) {
  TempDir dir;
  FakeStart start;
  start.script = "set lock off\nchurn 6\nsleep 20\nexit 7\n";
  start.args = {"-t", dir.path().string()};
  start.out = StdioKind::Null;
  start.err = StdioKind::Null;
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(run);
    auto child = testing::start_fake(start);
    ASSERT_TRUE(child);
    std::optional<int> code;
    const bool ended = testing::eventually(
        [&] {
          // A failed try_wait is taken as "not ended yet", so it shows up as a time-out below.
          code = child->try_wait().value_or(std::nullopt);
          return code.has_value();
        },
        std::chrono::seconds(60));
    // A program that hangs is killed before the fatal assert, so that it does not outlive the
    // test.
    if (!ended) (void)child->kill();
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(code, 7);
  }
}

TEST(Spawn, TryWaitKillAndWait) {
  TempDir dir;
  FakeStart start;
  start.script = "wait";
  start.args = {"-t", dir.path().string()};
  auto child = testing::start_fake(start);
  ASSERT_TRUE(child);
  // A successful answer that holds no code means the program is still running.
  EXPECT_EQ(child->try_wait().value(), std::optional<int>());
  ASSERT_TRUE(child->kill().has_value());
  auto code = child->wait();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, testing::on_windows() ? 1 : 128 + 9);
  // The caller need not know whether the program ended in the meantime: a kill that comes too late
  // is not an error.
  EXPECT_TRUE(child->kill().has_value()) << "killing an ended program is success";
}

// Two ships run at once; one is killed. Its watcher must see the end of its
// output even though the other ship, started after it, is still running: that only holds when
// the first ship's pipe ends were not inherited by the second.
TEST(Spawn, PipesOfOneShipNeverLeakIntoAnother) {
  // Replaces the clock of the whole process. The former one is put back on the last line of the
  // test.
  auto previous = set_clock(std::make_shared<FastClock>(100));
  TempDir dir;
  FakeStart first;
  first.in = StdioKind::Piped;
  first.script = "print first up\nwait";
  first.args = {"-t", (dir.path() / "a").string()};
  auto a = testing::start_fake(first);
  ASSERT_TRUE(a);
  // Kept in a variable for the whole test, so that this end of ship a's input stays in our hands
  // while ship b is started.
  auto a_in = a->take_stdin();
  Collector a_out(a->take_stdout()), a_err(a->take_stderr());

  // Copies the settings with the piped input. Ship b starts while our ends of ship a's pipes are
  // open, which is the moment they could be inherited.
  FakeStart second = first;
  second.record = dir.path() / "b.jsonl";
  second.script = "print second up\nwait";
  second.args = {"-t", (dir.path() / "b").string()};
  auto b = testing::start_fake(second);
  ASSERT_TRUE(b);
  auto b_in = b->take_stdin();
  Collector b_out(b->take_stdout());
  // Both programs have to be running before the kill, or ship b could not yet be holding anything
  // open.
  ASSERT_TRUE(a_out.wait_for("first up"));
  ASSERT_TRUE(b_out.wait_for("second up"));

  ASSERT_TRUE(a->kill().has_value());
  // The reader gets the end only when the last copy of the write end is closed. A copy held by
  // ship b would keep it open although ship a is dead, and this wait would run out after 15
  // seconds.
  EXPECT_TRUE(a_out.wait_end(std::chrono::seconds(15))) << "ship a's stdout still held open";
  EXPECT_TRUE(a_err.wait_end(std::chrono::seconds(15))) << "ship a's stderr still held open";
  (void)a->wait();

  // Killing ship a must leave ship b alone: it still runs, and the write below shows that its
  // input still works.
  EXPECT_EQ(b->try_wait().value(), std::optional<int>());
  ASSERT_TRUE(b_in->write_all("still here\n").has_value());
  EXPECT_TRUE(testing::eventually(
      [&] { return fake_urbit::records_of(second.record, "stdin").size() == 1; }));
  ASSERT_TRUE(b->kill().has_value());
  EXPECT_TRUE(b_out.wait_end());
  (void)b->wait();
  set_clock(previous);
}

}  // namespace
}  // namespace zorvek::platform

#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "state/ship_state.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::app {
namespace {

class FakeShell : public Shell {
 public:
  bool fail_context = false;
  bool setup_called = false;
  std::shared_ptr<state::ShipState> seen_state;

  void build_context() override {
    if (fail_context) throw std::runtime_error("no page files");
  }
  int run(std::shared_ptr<state::ShipState> state,
          std::function<void(const state::AppHandle&)> setup) override {
    // Shares ownership, so the test can still look at the state after `run_app` has returned.
    seen_state = state;
    state::AppHandle app(nullptr, state, {}, {});
    setup(app);
    // Set after the hook returns, so a hook that throws leaves it false.
    setup_called = true;
    return 7;
  }
};

using testing::scratch_dir;

TEST(RunApp, AContextThatCannotBeBuiltEndsWithExitCode101BeforeTheShellRuns) {
  FakeShell shell;
  shell.fail_context = true;
  ::testing::internal::CaptureStderr();
  const int code = run_app(shell, AppOptions{scratch_dir("runapp-fail")});
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_FALSE(shell.setup_called);
  EXPECT_NE(said.find("[zorvek] Building the application context failed during creation: no page "
                      "files"),
            std::string::npos)
      << said;
}

TEST(RunApp, TheShellGetsTheLoadedStateAndRunsTheSetupHook) {
  auto base = scratch_dir("runapp-ok");
  std::filesystem::create_directories(base / "zorvek");
  // The stream is a temporary that closes at the end of this statement, so the whole file is
  // written before `run_app` reads it.
  std::ofstream(base / "zorvek" / "zorvek_ships.json")
      << R"([{"name":"~zod","pierPath":"/no/such/pier","url":"","accessCode":"",)"
         R"("status":"running","binaryPath":"/b","pid":4242}])";
  FakeShell shell;
  EXPECT_EQ(run_app(shell, AppOptions{base}), 7) << "the shell's exit code is the program's";
  ASSERT_TRUE(shell.setup_called);
  ASSERT_TRUE(shell.seen_state);
  EXPECT_EQ(shell.seen_state->data_dir, base / "zorvek");
  auto ships = shell.seen_state->ship_records.lock();
  ASSERT_EQ(ships->size(), 1u);
  // The record was saved as running under pid 4242; loading it has to give a stopped ship without
  // a pid.
  EXPECT_EQ((*ships)[0].status, "stopped");
  EXPECT_FALSE((*ships)[0].pid);
}

}  // namespace
}  // namespace zorvek::app

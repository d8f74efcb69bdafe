// Starting the stand-in runtime from a test and watching its output.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/current_process.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/end_program.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scratch_files.hpp"

namespace zorvek::testing {

// Collects everything a pipe delivers on a thread of its own, so a test can wait for a text or
// for the end of output with a time limit instead of blocking for ever.
class Collector {
 public:
  explicit Collector(std::unique_ptr<platform::PipeReader> reader)
      : state_(std::make_shared<State>()) {
    std::shared_ptr<platform::PipeReader> r = std::move(reader);
    const auto started = platform::start_detached("collector", [state = state_, r] {
      std::array<char, 4096> buffer;
      for (;;) {
        auto n = r->read(buffer);
        std::lock_guard lock(state->mutex);
        if (!n || *n == 0) {
          state->ended = true;
          state->changed.notify_all();
          return;
        }
        state->text.append(buffer.data(), *n);
        state->changed.notify_all();
      }
    });
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
  }
  bool wait_for(const std::string& needle, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] {
      return state_->text.find(needle) != std::string::npos || state_->ended;
    }) && state_->text.find(needle) != std::string::npos;
  }
  bool wait_end(std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, [&] { return state_->ended; });
  }
  std::string text() {
    std::lock_guard lock(state_->mutex);
    return state_->text;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool ended = false;
  };
  std::shared_ptr<State> state_;
};

struct FakeStart {
  std::filesystem::path program = fake_urbit::program();
  std::vector<std::string> args;
  std::string script;  // empty: the defaults
  std::filesystem::path record;
  std::optional<std::filesystem::path> working_dir;
  platform::StdioKind in = platform::StdioKind::Null;
  platform::StdioKind out = platform::StdioKind::Piped;
  platform::StdioKind err = platform::StdioKind::Piped;
  int lifetime_seconds = 60;
  std::vector<std::pair<std::string, std::string>> extra_env;
};

// A started stand-in that owns its script file: the file goes with the handle.
class ScriptedChild : public platform::Child {
 public:
  ScriptedChild(std::unique_ptr<platform::Child> child, std::filesystem::path script)
      : child_(std::move(child)), script_(std::move(script)) {}
  ~ScriptedChild() override {
    std::error_code ec;
    std::filesystem::remove(script_, ec);
  }
  ScriptedChild(const ScriptedChild&) = delete;
  ScriptedChild& operator=(const ScriptedChild&) = delete;

  [[nodiscard]] std::uint32_t id() const override { return child_->id(); }
  std::unique_ptr<platform::PipeWriter> take_stdin() override { return child_->take_stdin(); }
  std::unique_ptr<platform::PipeReader> take_stdout() override { return child_->take_stdout(); }
  std::unique_ptr<platform::PipeReader> take_stderr() override { return child_->take_stderr(); }
  [[nodiscard]] std::expected<std::optional<int>, std::string> try_wait() override {
    return child_->try_wait();
  }
  [[nodiscard]] std::expected<int, std::string> wait() override { return child_->wait(); }
  [[nodiscard]] std::expected<void, std::string> kill() override { return child_->kill(); }

 private:
  std::unique_ptr<platform::Child> child_;
  std::filesystem::path script_;
};

// Starts the stand-in with its script in a file of its own beside the record; the file lives as
// long as the returned handle.
inline std::unique_ptr<platform::Child> start_fake(const FakeStart& start) {
  static int counter = 0;
  platform::SpawnOptions options;
  options.argv = {start.program.string()};
  options.argv.insert(options.argv.end(), start.args.begin(), start.args.end());
  options.working_dir = start.working_dir;
  options.stdin_kind = start.in;
  options.stdout_kind = start.out;
  options.stderr_kind = start.err;
  const auto folder =
      start.record.empty() ? std::filesystem::temp_directory_path() : start.record.parent_path();
  // Test programs run side by side: the name must be this process's own.
  const auto script_file =
      folder / ("fake-script-" + std::to_string(platform::current_process_id()) + "-" +
                std::to_string(++counter) + ".txt");
  std::ofstream(script_file, std::ios::binary) << "set lifetime " << start.lifetime_seconds << "\n"
                                               << start.script;
  options.extra_env = {{"FAKE_URBIT_SCRIPT", script_file.string()},
                       {"FAKE_URBIT_RECORD", start.record.string()}};
  options.extra_env.insert(options.extra_env.end(), start.extra_env.begin(), start.extra_env.end());
  auto child = platform::spawn(options);
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error());
  if (!child) {
    std::error_code ec;
    std::filesystem::remove(script_file, ec);
    return nullptr;
  }
  return std::make_unique<ScriptedChild>(std::move(*child), script_file);
}

}  // namespace zorvek::testing

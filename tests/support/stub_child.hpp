// A started program that is no program: a test sets what its kill and waits answer and counts
// how often each was called.
//
//   auto child = std::make_shared<testing::StubChild>();
//   child->kill_result = std::unexpected("Access is denied. (os error 5)");
//   state.running_ships.lock()->push_back({"/p", child});
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace zorvek::testing {

class StubChild : public platform::Child {
 public:
  // What `kill` answers; a successful kill ends the program unless `survives_kill`.
  std::expected<void, std::string> kill_result;
  bool survives_kill = false;
  // Ended from the start (a program that was over before anyone looked).
  std::atomic<bool> ended{false};
  // What `wait` answers once the program has ended.
  std::expected<int, std::string> wait_result = 0;
  // Runs inside `kill`, before it answers.
  std::function<void()> on_kill;
  // When set, what every poll (`try_wait`) answers: the system could not tell.
  std::optional<std::string> poll_error;

  std::atomic<int> kills{0};
  std::atomic<int> polls{0};
  std::atomic<int> waits{0};

  std::uint32_t id() const override { return 7; }
  std::unique_ptr<platform::PipeWriter> take_stdin() override { return nullptr; }
  std::unique_ptr<platform::PipeReader> take_stdout() override { return nullptr; }
  std::unique_ptr<platform::PipeReader> take_stderr() override { return nullptr; }
  std::expected<std::optional<int>, std::string> try_wait() override {
    ++polls;
    if (poll_error) return std::unexpected(*poll_error);
    if (ended) return 0;
    return std::nullopt;
  }
  std::expected<int, std::string> wait() override {
    ++waits;
    return wait_result;
  }
  std::expected<void, std::string> kill() override {
    ++kills;
    if (on_kill) on_kill();
    if (kill_result && !survives_kill) ended = true;
    return kill_result;
  }
};

}  // namespace zorvek::testing

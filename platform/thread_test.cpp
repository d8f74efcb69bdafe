#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace zorvek::platform {
namespace {

// Uses about `depth` x 64 KiB of stack; the volatile buffer keeps the frames from being folded.
int deep(int depth) {
  volatile char frame[64 * 1024];
  frame[0] = static_cast<char>(depth);
  frame[sizeof frame - 1] = frame[0];
  return depth == 0 ? frame[sizeof frame - 1] : deep(depth - 1) + frame[0] - frame[0];
}

TEST(RunWithStack, GivesTheWorkTheStackAskedFor) {
  // 12 MiB of frames: more than a default thread has on Linux (8 MiB) or Windows (1 MiB), so an
  // ignored size ends the test program here.
  int result = -1;
  std::thread::id worker;
  auto done = run_with_stack(16u << 20, [&] {
    worker = std::this_thread::get_id();
    result = deep(192);
  });
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(result, 0);
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(RunWithStack, ThrowsTheWorksExceptionAgain) {
  EXPECT_THROW(
      { (void)run_with_stack(1u << 20, [] { throw std::runtime_error("from the worker"); }); },
      std::runtime_error);
}

// Destroyed when the thread that first touched it ends, after its top caught and reported. It
// only sets a flag of its own: on MinGW a thread's other thread-locals may already be gone by
// then, and a promise's set_value needs them.
struct OnThreadEnd {
  std::shared_ptr<std::atomic<bool>> ended;
  ~OnThreadEnd() { ended->store(true); }
};

bool wait_for(const std::atomic<bool>& flag, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(StartDetached, ReportsWhatTheWorkThrowsOnStandardError) {
  struct Case {
    std::function<void()> fail;
    std::string report;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("the pipe broke"); },
       "[zorvek] The watcher thread stopped: the pipe broke\n"},
      {[] { throw 7; }, "[zorvek] The watcher thread stopped: unknown error\n"},
      {[] {}, ""},
  };
  for (const auto& c : cases) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_shared<std::atomic<std::thread::id>>();
    ::testing::internal::CaptureStderr();
    auto started = start_detached("watcher", [ended, worker, fail = c.fail] {
      thread_local OnThreadEnd on_end{ended};
      worker->store(std::this_thread::get_id());
      fail();
    });
    ASSERT_TRUE(started.has_value()) << started.error();
    const bool done = wait_for(*ended, std::chrono::seconds(30));
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_EQ(written, c.report);
    EXPECT_NE(worker->load(), std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace zorvek::platform

#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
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
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(run_reporting_failure("watcher", c.fail));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
  }
}

TEST(StartDetached, RunsTheWorkOnAThreadOfItsOwn) {
  auto ran = std::make_shared<std::promise<std::thread::id>>();
  auto worker = ran->get_future();
  auto started = start_detached("watcher", [ran] { ran->set_value(std::this_thread::get_id()); });
  ASSERT_TRUE(started.has_value()) << started.error();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(worker.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace zorvek::platform

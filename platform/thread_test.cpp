#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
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

}  // namespace
}  // namespace zorvek::platform

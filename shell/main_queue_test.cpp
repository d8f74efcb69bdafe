/*
 * Four threads post to one queue while the test thread plays the main loop, which checks that
 * tasks run on that thread, in each poster's order, and that a throwing task stops nothing.
 */
#include "shell/main_queue.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zorvek::shell {
namespace {

TEST(MainQueue, RunsTasksFromManyThreadsOnTheLoopThreadInPostingOrder) {
  GMainContext* context = g_main_context_new();
  MainQueue queue(context);
  constexpr int kThreads = 4, kPerThread = 500;
  // No lock is needed here: tasks write it only inside the iterations below, on the thread that
  // also reads it.
  std::vector<std::pair<int, int>> ran;
  std::atomic<int> off_thread{0};
  const auto loop_thread = std::this_thread::get_id();

  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        queue.post([&, t, i] {
          if (std::this_thread::get_id() != loop_thread) ++off_thread;
          ran.emplace_back(t, i);
          // The throw comes after the task is recorded, so the count still reaches 4 * 500 = 2000
          // and the loop below can end.
          if (i == 7) throw std::runtime_error("a task that fails");
        });
      }
    });
  }
  for (auto& p : posters) p.join();
  while (ran.size() < static_cast<std::size_t>(kThreads * kPerThread)) {
    g_main_context_iteration(context, TRUE);
  }

  EXPECT_EQ(off_thread.load(), 0);
  std::vector<int> next(kThreads, 0);
  for (const auto& [t, i] : ran) {
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
  g_main_context_unref(context);
}

}  // namespace
}  // namespace zorvek::shell

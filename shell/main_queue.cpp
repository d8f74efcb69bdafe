/*
 * Tasks from any thread collect in one locked deque, and a single idle source runs them on the
 * thread that iterates the context. The first post after a drain attaches that source; later posts
 * only append until the drain takes the whole batch, which keeps posting order.
 */
#include "shell/main_queue.hpp"

#include <fmt/format.h>
#include <glib.h>

#include <exception>

#include "platform/console.hpp"

namespace zorvek::shell {

MainQueue::MainQueue(GMainContext* context) : context_(context) {}

void MainQueue::post(std::function<void()> task) noexcept {
  try {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (scheduled_) return;
    scheduled_ = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The source holds a bare pointer to this queue, so the queue must outlive an attached source.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(&MainQueue::drain), this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  } catch (...) {
    // Out of memory: the task is dropped, as an undeliverable event is.
  }
}

int MainQueue::drain(void* self) {
  auto* queue = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(queue->mutex_);
    // Taking the batch and running it after the lock is released lets a task call `post` itself;
    // that task goes into a fresh source.
    batch.swap(queue->tasks_);
    queue->scheduled_ = false;
  }
  for (auto& task : batch) {
    try {
      task();
    } catch (const std::exception& e) {
      platform::write_stderr(fmt::format("[zorvek] A window task failed: {}\n", e.what()));
    } catch (...) {
      platform::write_stderr("[zorvek] A window task failed\n");
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace zorvek::shell

// The one way onto the GTK main thread.
//
// Replies and events from every thread are posted here and run on the main thread in the order
// they were posted, so the `ship-log` lines of a ship reach the page in the order its watcher
// sent them, and a reply that registers a listener runs before the events sent after it.
// `post` is safe from any thread and never blocks for long; a task that throws is reported on
// standard error and the queue goes on.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

typedef struct _GMainContext GMainContext;

namespace zorvek::shell {

class MainQueue {
 public:
  // `context` is the main loop's context (nullptr: the default one).
  explicit MainQueue(GMainContext* context = nullptr);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  void post(std::function<void()> task) noexcept;

 private:
  static int drain(void* self);

  GMainContext* context_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;
};

}  // namespace zorvek::shell

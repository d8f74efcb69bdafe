// The scripts the window sends its page, gathered in the order they were sent and handed over as
// one script per main-loop turn.
//
// Ten ships printing a thousand lines a second each mean tens of thousands of event and reply
// scripts a second; evaluated one by one, every script is its own message to the web process and
// its own task there, and the page stops answering clicks. Joined, a burst costs one of each.
// Each script keeps its own try block, so one that throws does not stop those after it. A turn
// takes whole scripts up to `limit` bytes (at least one), so a backlog is spread over turns and
// the window paints and takes input between them. Main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zorvek::shell {

class ScriptBatch {
 public:
  explicit ScriptBatch(std::size_t limit = 256 * 1024) : limit_(limit) {}

  // True when the batch was empty before: the caller schedules a turn to take it.
  bool add(std::string script);
  // The next turn's script: whole scripts in sending order; empty when nothing waits.
  [[nodiscard]] std::string take();
  [[nodiscard]] bool empty() const { return scripts_.empty(); }
  void clear() { scripts_.clear(); }

 private:
  std::size_t limit_;
  std::deque<std::string> scripts_;
};

}  // namespace zorvek::shell

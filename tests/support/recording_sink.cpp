/*
 * Appends events to one list under a mutex and hands out copies of them, so a test can read while
 * other threads go on emitting; each append wakes the waiting tests, which search the list again
 * from its start.
 */
#include "tests/support/recording_sink.hpp"

namespace zorvek::testing {

void RecordingSink::emit(std::string_view event, const state::Json& payload) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
  }
  changed_.notify_all();
}

std::vector<RecordedEvent> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<RecordedEvent> RecordingSink::events_named(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedEvent> out;
  for (const auto& e : events_) {
    if (e.name == name) out.push_back(e);
  }
  return out;
}

std::optional<RecordedEvent> RecordingSink::wait_for(std::string_view name,
                                                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<RecordedEvent> found;
  // The predicate runs before the first sleep, so an event already recorded is returned at once;
  // on a timeout `found` stays empty.
  changed_.wait_for(lock, timeout, [&] {
    for (const auto& e : events_) {
      if (e.name == name) {
        found = e;
        return true;
      }
    }
    return false;
  });
  return found;
}

void RecordingSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace zorvek::testing

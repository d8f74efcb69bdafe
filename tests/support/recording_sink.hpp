// A test host's event sink: keeps every emitted event, in order, and lets a test wait for one.
//
//   auto sink = std::make_shared<testing::RecordingSink>();
//   state::AppHandle app(sink, state, resources, exe_dir);
//   ...
//   auto event = sink->wait_for("ship-nickname-updated", std::chrono::seconds(5));
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.hpp"

namespace zorvek::testing {

struct RecordedEvent {
  std::string name;
  state::Json payload;
};

class RecordingSink : public state::EventSink {
 public:
  void emit(std::string_view event, const state::Json& payload) override;

  // Every event so far, in emission order.
  [[nodiscard]] std::vector<RecordedEvent> events() const;
  // The events with this name.
  [[nodiscard]] std::vector<RecordedEvent> events_named(std::string_view name) const;
  // Waits (real time) until an event with this name has been emitted; the first such event.
  [[nodiscard]] std::optional<RecordedEvent> wait_for(std::string_view name,
                                                      std::chrono::milliseconds timeout) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace zorvek::testing

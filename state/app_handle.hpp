// The seam between the core and whatever hosts it (the GTK shell, the headless host, tests).
//
// An `AppHandle` is what every subsystem holds to reach the page and the one `ShipState`. It is
// cheap to copy and safe to use from any thread. `emit` never blocks, never takes a `ShipState`
// lock and ignores failure: an event that cannot be delivered is dropped.
//
//   app.emit(events::ship_ready(pier, port));
//   ShipState& state = app.state();
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zorvek::state {

class ShipState;

using Json = nlohmann::ordered_json;

// One event for the page: its name and payload (state/events.hpp builds every one).
struct Event {
  std::string_view name;
  Json payload;
};

// Receives every event for the page listeners. Implementations must be thread-safe and must not
// block for long (the GTK shell queues onto its main-thread FIFO; tests record).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const Json& payload) = 0;
};

class AppHandle {
 public:
  AppHandle(std::shared_ptr<EventSink> sink, std::shared_ptr<ShipState> state,
            std::filesystem::path resources_dir, std::filesystem::path exe_dir);

  // Sends one event to every page listener. Safe from any thread, under any lock.
  void emit(std::string_view event, const Json& payload) const noexcept;
  void emit(const Event& event) const noexcept { emit(event.name, event.payload); }

  [[nodiscard]] ShipState& state() const { return *state_; }
  [[nodiscard]] const std::shared_ptr<ShipState>& shared_state() const { return state_; }
  // Where resource files delivered beside the program are looked up.
  [[nodiscard]] const std::filesystem::path& resources_dir() const { return resources_dir_; }
  // The folder of the running executable.
  [[nodiscard]] const std::filesystem::path& exe_dir() const { return exe_dir_; }

 private:
  std::shared_ptr<EventSink> sink_;
  std::shared_ptr<ShipState> state_;
  std::filesystem::path resources_dir_;
  std::filesystem::path exe_dir_;
};

}  // namespace zorvek::state

// The drum-exit request as a stop sends it: each way of sending it gets a bounded time.
//
// A stop must end however the runtime behaves, so neither way lets a ship that takes the request
// and never answers hold the stop: once the request is out, the stop stops waiting for its
// answer after the bound and goes on to watch whether the ship goes. Every wait goes through
// the platform clock.
//
//   auto jam = channels::send_drum_exit_within(conn_path, std::chrono::seconds(8));
//   auto click = channels::send_drum_exit_via_click_within(pier, app, std::chrono::seconds(8));
//   ... wait for the ship ...
//   click->end();   // a script still running is of no more use
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "state/app_handle.hpp"

namespace zorvek::channels {

// The drum-exit request written to the conn pipe at `conn_path` (as stored); its reply is read
// and dropped for at most `bound`. Success once the request is written, whatever the reply:
// whether the ship goes is for the wait that follows to tell. Failures: "Failed to connect to
// conn pipe {}: {}", "Failed to write to conn pipe: {}" (with "no answer within 8 seconds" for a
// step that the bound ran out on).
[[nodiscard]] std::expected<void, std::string> send_drum_exit_within(
    const std::string& conn_path, std::chrono::milliseconds bound);

// The click script of a stop, once it was started.
class ClickExit {
 public:
  ClickExit() = default;
  explicit ClickExit(std::stop_source still_running) : still_running_(std::move(still_running)) {}
  // Whether the script was still running when the bound ran out.
  [[nodiscard]] bool still_running() const { return still_running_.has_value(); }
  // Ends a script that is still running.
  void end();

 private:
  std::optional<std::stop_source> still_running_;
};

// The drum-exit thread through the click script, waited for at most `bound`. Success is exit
// code 0, or a script still running when the bound ran out: it may be handing the request to a
// slow ship, so it goes on running until the caller ends it. Failures: the click texts of
// click_ops.hpp, "failed to launch click: {}" and "click failed: {}".
[[nodiscard]] std::expected<ClickExit, std::string> send_drum_exit_via_click_within(
    const std::string& pier_path, const state::AppHandle& app, std::chrono::milliseconds bound);

}  // namespace zorvek::channels

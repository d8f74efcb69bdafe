// The one door through which the page reaches the native side: the 42 commands.
//
// The host (GTK shell, headless host) hands every page call that is not a shell plug-in's own
// command to `dispatch_command`. A name outside the 42 is not handled (false) and the host answers
// "Command {} not found" itself. A handled call is answered exactly once through `respond`:
// in-call commands one at a time, in arrival order, on the dispatcher's command thread; the
// three task commands (`boot_key`, `boot_existing`, `download_urbit`) on worker threads. So
// `dispatch_command` itself returns at once and `respond` is called from another thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/app_handle.hpp"

namespace zorvek::app {

// What the host delivers for one call.
struct CallRecord {
  std::string name;
  // The arguments object as the page sent it, as JSON text; the reader refuses duplicate keys,
  // which a parsed value would have lost.
  std::string args_json = "{}";
  // Set when the call carried a raw byte payload instead of JSON arguments.
  std::optional<std::vector<std::uint8_t>> raw_payload;
};

// Success: the compact JSON text of the reply. Failure: the error text (the host sends it to the
// page as a JSON string).
using Reply = std::expected<std::string, std::string>;
using Responder = std::function<void(Reply)>;

// True when `name` is one of the 42 commands.
[[nodiscard]] bool is_command(std::string_view name);

// Handles the call when its name is one of the 42 commands and returns true; otherwise returns
// false without touching anything.
bool dispatch_command(const state::AppHandle& app, CallRecord call, Responder respond);

}  // namespace zorvek::app

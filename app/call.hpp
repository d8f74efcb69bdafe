// What one page call is and how it is answered: the types the dispatcher, the argument reader,
// the command rows and both hosts (the window's bridge, the headless host) share.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.hpp"

namespace zorvek::app {

// What the host delivers for one call.
struct CallRecord {
  std::string name;
  // The arguments as the page sent them, parsed once on the way in with every repeated key kept
  // (app/page_call.hpp), so the argument reader can refuse a duplicate field.
  state::Json args = state::Json::object();
  // Set when the call carried a raw byte payload instead of JSON arguments.
  std::optional<std::vector<std::uint8_t>> raw_payload;
};

// Success: the compact JSON text of the reply. Failure: the error text (the host sends it to the
// page as a JSON string).
using Reply = std::expected<std::string, std::string>;
using Responder = std::function<void(Reply)>;

// What a command's body answers: the reply value, or the command's error text unchanged.
using CommandResult = std::expected<state::Json, std::string>;

}  // namespace zorvek::app

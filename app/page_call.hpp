// Reading one page call as a host receives it, and the texts a host answers with.
//
// Both hosts (the window's bridge, the headless host) read a message through `read_page_call`,
// which keeps a key that an object repeats, so a duplicate field reaches the argument reader and
// is reported; the arguments are parsed once, here, and travel in the call record.
//
//   {"id": 1, "cmd": "send_dojo", "args": {"pierPath": "/p", "command": "|hi"}}
//   {"id": "raw-1", "cmd": "jam_atom", "raw": [1, 2]}      (the headless host's byte payload)
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/call.hpp"

namespace zorvek::app {

struct PageCall {
  // The message's "id" as sent; null when it has none.
  state::Json id;
  // False when the message names no command ("cmd" absent or not a string).
  bool has_command = false;
  // The name, and the arguments ("args" as sent, an empty object when absent or null) or the raw
  // payload ("raw").
  CallRecord call;
  // Set when the text could not be read whole (nested too deeply, say) but names its call: the
  // argument error to answer under `id`, so the page's call does not wait for ever.
  std::optional<std::string> refused;
};

// Nothing when the text is not a JSON object and names no call.
[[nodiscard]] std::optional<PageCall> read_page_call(std::string_view text);

// "invalid args `{key}` for command `{command}`: {reason}"
[[nodiscard]] std::string argument_error(std::string_view key, std::string_view command,
                                         std::string_view reason);
// The argument error of a required key that is absent.
[[nodiscard]] std::string missing_key_error(std::string_view key, std::string_view command);
// The window's answer to arguments that are not an object.
[[nodiscard]] std::string arguments_not_an_object(std::string_view command);
// "Command {name} not found": the host's answer to a call that `dispatch_command` declined.
[[nodiscard]] std::string command_not_found_text(std::string_view name);

}  // namespace zorvek::app

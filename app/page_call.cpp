/*
 * Turns the text of one page message into a `PageCall` and words the errors that answer a bad one.
 * The normal path parses the whole text and picks out the keys. When that parse fails, a search
 * for just the top-level id and command can still yield a record, with `refused` set. The caller
 * gets nothing when the parsed value is no object, or when the fallback finds no id.
 */
#include "app/page_call.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <vector>

#include "base/json_parse.hpp"
#include "state/json_read.hpp"

namespace zorvek::app {

using state::Json;

std::optional<PageCall> read_page_call(std::string_view text) {
  auto message = state::parse_json_keeping_duplicates(text);
  if (!message) {
    // The reader refuses before it builds anything; the call's own id and name are still found
    // beside values of any depth.
    auto id = base::json_top_level_scalar(text, "id");
    // Without an id there is nothing to answer under, so the message is dropped even if its
    // command could be read.
    if (!id) return std::nullopt;
    const auto cmd = base::json_top_level_scalar(text, "cmd");
    PageCall page;
    page.id = std::move(*id);
    page.has_command = cmd && cmd->is_string();
    if (page.has_command) page.call.name = cmd->get<std::string>();
    page.refused =
        fmt::format("invalid args for command `{}`: {}", page.call.name, message.error());
    return page;
  }
  if (!message->is_object()) return std::nullopt;
  PageCall page;
  if (const Json* id = state::find_key(*message, "id")) page.id = *id;
  const Json* cmd = state::find_key(*message, "cmd");
  page.has_command = cmd && cmd->is_string();
  if (page.has_command) page.call.name = cmd->get<std::string>();
  // When both keys are present `raw` wins and `args` is ignored.
  if (const Json* raw = state::find_key(*message, "raw")) {
    std::vector<std::uint8_t> bytes;
    for (const auto& b : *raw) bytes.push_back(b.get<std::uint8_t>());
    page.call.raw_payload = std::move(bytes);
  } else if (const Json* args = state::find_key(*message, "args"); args && !args->is_null()) {
    page.call.args = *args;
  }
  return page;
}

std::string argument_error(std::string_view key, std::string_view command,
                           std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// For key `pierPath` and command `send_dojo` the reason part reads "command send_dojo missing
// required key pierPath".
std::string missing_key_error(std::string_view key, std::string_view command) {
  return argument_error(key, command,
                        fmt::format("command {} missing required key {}", command, key));
}

std::string arguments_not_an_object(std::string_view command) {
  return fmt::format("invalid args for command `{}`: the arguments must be an object", command);
}

std::string command_not_found_text(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace zorvek::app

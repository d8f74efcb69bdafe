/*
 * Turns the text a page posts into calls and routes each to a handler. A burst is split into
 * messages, a message is read into a call record, and the record passes an origin or permission
 * check before a handler sees it. A responder made per message carries the call's id, so handlers
 * need not know it. The mutex guards the two listener maps, which change together.
 */
#include "shell/bridge.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <optional>

#include "app/page_call.hpp"
#include "base/json_parse.hpp"
#include "platform/console.hpp"

namespace zorvek::shell {
namespace {

// Makes sure a call is answered once, whichever of its handlers answers first.
app::Responder once(std::uint64_t id, const Answer& answer) {
  // The flag is shared because a responder may be copied, and all copies must count as one.
  auto done = std::make_shared<std::atomic<bool>>(false);
  return [id, answer, done](app::Reply reply) {
    // `exchange` returns the old value, so exactly one caller sees false, even when two threads
    // answer at the same moment.
    if (done->exchange(true)) return;
    answer(id, std::move(reply));
  };
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Bridge::Bridge(PermissionList permissions, CommandHandler commands, Answer answer)
    : permissions_(std::move(permissions)),
      commands_(std::move(commands)),
      answer_(std::move(answer)) {}

// A second handler under the same name replaces the first. The map is read without the mutex, so
// plug-ins must be added before messages can arrive on another thread.
void Bridge::add_plugin(std::string name, PluginHandler handler) {
  plugins_[std::move(name)] = std::move(handler);
}

void Bridge::handle_message(std::string_view text, const Caller& caller) {
  std::optional<app::PageCall> page;
  try {
    page = app::read_page_call(text);
  } catch (const std::exception&) {
    page.reset();
  }
  // Without an unsigned id there is nothing to address an answer to, so the message is logged and
  // dropped; an id of -1 ends here too.
  if (!page || !page->id.is_number_unsigned()) {
    platform::write_stderr("[zorvek] Dropped a page message that names no call\n");
    return;
  }
  const std::uint64_t id = page->id.get<std::uint64_t>();
  // Made before anything below can throw, so the catch blocks can answer through it. If a handler
  // answered first and then threw, the second answer is swallowed.
  const app::Responder respond = once(id, answer_);
  try {
    if (page->refused) {
      respond(std::unexpected(*page->refused));
      return;
    }
    if (!page->has_command) {
      respond(std::unexpected(std::string("the page call names no command")));
      return;
    }
    if (!page->call.args.is_object()) {
      respond(std::unexpected(app::arguments_not_an_object(page->call.name)));
      return;
    }
    handle_call(std::move(page->call), caller, respond);
  } catch (const std::exception& e) {
    respond(std::unexpected(std::string(e.what())));
  } catch (...) {
    respond(std::unexpected(std::string("the call failed")));
  }
}

void Bridge::handle_messages(std::string_view text, const Caller& caller) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '[') {
    handle_message(text, caller);
    return;
  }
  // The one bounded reader of outside JSON: a burst nested past its depth is refused while it is
  // read, before anything of it is built.
  Json burst = nullptr;
  if (auto read = base::parse_json_keeping_duplicates(text)) burst = std::move(*read);
  if (!burst.is_array()) {
    platform::write_stderr("[zorvek] Dropped a page message that names no call\n");
    return;
  }
  for (const Json& message : burst) {
    if (message.is_string()) {
      handle_message(message.get_ref<const std::string&>(), caller);
    } else {
      platform::write_stderr("[zorvek] Dropped a page message that names no call\n");
    }
  }
}

void Bridge::handle_call(app::CallRecord call, const Caller& caller,
                         const app::Responder& respond) {
  const std::string& cmd = call.name;
  const Json& args = call.args;
  const auto plugin = parse_plugin_call(cmd);
  if (!plugin) {
    // The 42 commands are not on the permission list, but they reach ships, files and processes:
    // only the program's own page may call them.
    if (!caller.local_origin) {
      respond(std::unexpected(fmt::format("Command {} not allowed from this page", cmd)));
      return;
    }
    // `cmd` refers into `call`, which the next line moves away, so the name is copied first for
    // the error text.
    const std::string name = cmd;
    if (!commands_(std::move(call), respond)) {
      respond(std::unexpected(app::command_not_found_text(name)));
    }
    return;
  }
  if (auto verdict = check_plugin_call(permissions_, caller, *plugin, args); !verdict) {
    respond(std::unexpected(verdict.error()));
    return;
  }
  // Comes after the permission check, so a refused page cannot change the listener maps.
  if (plugin->plugin == "event" && (plugin->command == "listen" || plugin->command == "unlisten")) {
    handle_event_call(plugin->command, args, respond);
    return;
  }
  const auto handler = plugins_.find(cmd);
  if (handler == plugins_.end()) {
    respond(std::unexpected(fmt::format("Command {} is not available in this window", cmd)));
    return;
  }
  handler->second(args, respond);
}

void Bridge::handle_event_call(const std::string& command, const Json& args,
                               const app::Responder& respond) {
  const auto event = args.find("event");
  if (event == args.end() || !event->is_string() ||
      !is_valid_event_name(event->get_ref<const std::string&>())) {
    respond(
        std::unexpected(std::string("invalid event name: only ASCII letters, digits, \"-\", \"/\", "
                                    "\":\" and \"_\" are allowed")));
    return;
  }
  const std::string name = event->get<std::string>();
  const char* id_key = command == "listen" ? "handler" : "eventId";
  const auto id = args.find(id_key);
  if (id == args.end() || !id->is_number_integer()) {
    respond(std::unexpected(app::missing_key_error(id_key, command)));
    return;
  }
  const std::int64_t listener = id->get<std::int64_t>();
  {
    std::lock_guard lock(mutex_);
    if (command == "listen") {
      // An id already registered keeps its first event and is not counted again, though the call
      // is still answered with that id.
      if (listener_events_.emplace(listener, name).second) ++listeners_[name];
    } else if (const auto it = listener_events_.find(listener);
               it != listener_events_.end() && it->second == name) {
      // Reached only if the id is registered for this very event, so repeating an unlisten cannot
      // lower the count twice. The name is erased at zero because `has_listener` tests for the key
      // alone.
      listener_events_.erase(it);
      if (const auto count = listeners_.find(name);
          count != listeners_.end() && --count->second <= 0) {
        listeners_.erase(count);
      }
    }
  }
  // Answered after the lock is released: `answer_` is outside code, and calling `has_listener`
  // from it under this non-recursive mutex would deadlock.
  respond(command == "listen" ? Json(listener).dump() : std::string("null"));
}

bool Bridge::has_listener(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return listeners_.find(event) != listeners_.end();
}

void Bridge::reset_listeners() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
  listener_events_.clear();
}

}  // namespace zorvek::shell

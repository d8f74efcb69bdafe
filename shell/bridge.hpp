// The shell's side of the page bridge, without the window: one page message in, one answer out.
//
// A message is the JSON text {"id": n, "cmd": "...", "args": {...}} that the injected script
// posts. Plug-in calls ("plugin:{plugin}|{command}") pass the permission gate first and then go to
// the plug-in handler registered for them; event listen and unlisten are kept here; any other name
// goes to the command handler (the dispatcher), and a name it does not know is answered
// "Command {} not found". Every message that names a call is answered exactly once through
// `answer`, also when a handler throws; `answer` may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/call.hpp"
#include "shell/config/permissions.hpp"

namespace zorvek::shell {

using Json = nlohmann::ordered_json;
using PluginHandler = std::function<void(const Json& args, app::Responder respond)>;
using CommandHandler = std::function<bool(app::CallRecord call, app::Responder respond)>;
using Answer = std::function<void(std::uint64_t id, app::Reply reply)>;

// Event names are ASCII letters, digits, "-", "/", ":" and "_", and not empty.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

class Bridge {
 public:
  Bridge(PermissionList permissions, CommandHandler commands, Answer answer);

  // `name` is the full call name, e.g. "plugin:dialog|open".
  void add_plugin(std::string name, PluginHandler handler);

  void handle_message(std::string_view text, const Caller& caller);
  // One page message, or a burst: a JSON array of message texts, which the page's script sends
  // for the calls it makes in one task. A burst's calls are handled in their order, each as if
  // it had come alone.
  void handle_messages(std::string_view text, const Caller& caller);

  // Whether the current page listens to `event`.
  [[nodiscard]] bool has_listener(std::string_view event) const;
  // A new page has no listeners.
  void reset_listeners();

 private:
  void handle_call(app::CallRecord call, const Caller& caller, const app::Responder& respond);
  void handle_event_call(const std::string& command, const Json& args,
                         const app::Responder& respond);

  PermissionList permissions_;
  CommandHandler commands_;
  Answer answer_;
  std::map<std::string, PluginHandler> plugins_;
  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> listeners_;    // event name to number of listeners
  std::map<std::int64_t, std::string> listener_events_;  // listener id to event name
};

}  // namespace zorvek::shell

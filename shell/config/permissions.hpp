// The window permission list and the gate every plug-in call of the page passes.
//
// The list names the plug-in commands the page may call (100 of them), each only from the page of
// the program's own origin in the window `main`; opening an address is further limited to the
// "mailto:", "tel:", "http://" and "https://" patterns. The program's own 42 commands are not in
// the list: they go to the dispatcher. A plug-in call is named "plugin:{plugin}|{command}".
//
//   auto call = parse_plugin_call("plugin:opener|open_url");
//   auto verdict = check_plugin_call(list, {"main", true}, *call, args);  // error names the
//   command
#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::shell {

using Json = nlohmann::ordered_json;

struct AllowedCommand {
  bool local_origin_only = true;
  std::vector<std::string> windows;  // label patterns
};

struct UrlLimit {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionList {
  // (plug-in, command) in the order of their names.
  std::map<std::pair<std::string, std::string>, std::vector<AllowedCommand>> allowed;
  // The opener's limit on the addresses it opens.
  UrlLimit opener_urls;
};

struct PluginCall {
  std::string plugin;
  std::string command;
  [[nodiscard]] std::string name() const;  // "plugin:{plugin}|{command}"
};

struct Caller {
  std::string window_label;
  // The call came from the main frame of a page served from the program's own origin.
  bool local_origin = false;
};

// The built-in list.
[[nodiscard]] PermissionList default_permission_list();

// "plugin:{plugin}|{command}" split in two; nothing for any other name.
[[nodiscard]] std::optional<PluginCall> parse_plugin_call(std::string_view name);

// Success when the list admits the call; otherwise the refusal, naming the command. `args` is the
// call's argument object (the opener's address is read from its `url`).
[[nodiscard]] std::expected<void, std::string> check_plugin_call(const PermissionList& list,
                                                                 const Caller& caller,
                                                                 const PluginCall& call,
                                                                 const Json& args);

}  // namespace zorvek::shell

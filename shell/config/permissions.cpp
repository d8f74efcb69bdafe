/*
 * Decides which plug-in commands a page may call. parse_plugin_call splits the name of a call, and
 * check_plugin_call looks the pair up in a PermissionList such as the one default_permission_list
 * builds from the command table. What the list does not name is refused. The gate keeps no state
 * of its own: list, caller and arguments come in with each call, and a refusal goes back as text.
 */
#include "shell/config/permissions.hpp"

#include <fmt/format.h>

#include <array>

#include "shell/config/url_pattern.hpp"

namespace zorvek::shell {
namespace {

constexpr std::string_view kWindowLabel = "main";

struct PluginCommands {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// The default sets of the shell's core parts and of the dialog, opener and updater plug-ins, and
// the process plug-in's relaunch alone: its default set would also let the page end the program.
const std::vector<PluginCommands>& allowed_commands() {
  // Built once, on the first call, and shared after that; the views stay valid because they point
  // at string literals.
  static const std::vector<PluginCommands> kAllowed{
      {"app",
       {"version", "name", "identifier", "bundle_type", "shell_version", "register_listener",
        "remove_listener"}},
      {"dialog", {"message", "ask", "confirm", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window", {"get_all_windows",    "scale_factor",
                  "inner_position",     "outer_position",
                  "inner_size",         "outer_size",
                  "is_fullscreen",      "is_minimized",
                  "is_maximized",       "is_focused",
                  "is_decorated",       "is_resizable",
                  "is_maximizable",     "is_minimizable",
                  "is_closable",        "is_visible",
                  "is_enabled",         "title",
                  "current_monitor",    "primary_monitor",
                  "monitor_from_point", "available_monitors",
                  "cursor_position",    "theme",
                  "is_always_on_top",   "internal_toggle_maximize"}},
  };
  return kAllowed;
}

// An empty pattern list matches nothing: an entry without windows admits no caller, an empty deny
// list blocks no address and an empty allow list lets none through.
bool matches_any(const std::vector<std::string>& patterns, std::string_view text) {
  for (const std::string& p : patterns) {
    if (glob_match(p, text)) return true;
  }
  return false;
}

}  // namespace

std::string PluginCall::name() const {
  return fmt::format("plugin:{}|{}", plugin, command);
}

PermissionList default_permission_list() {
  PermissionList list;
  const AllowedCommand entry{true, {std::string(kWindowLabel)}};
  for (const PluginCommands& group : allowed_commands()) {
    for (std::string_view command : group.commands) {
      // Entries under one key are alternatives, so naming a command twice in the table would add a
      // second entry, not a second key.
      list.allowed[{std::string(group.plugin), std::string(command)}].push_back(entry);
    }
  }
  list.opener_urls.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return list;
}

// Splits at the first bar, so a further bar would stay in the command. For
// "plugin:opener|open_url" the text after the prefix is "opener|open_url" with the bar at 6,
// giving "opener" and "open_url". Whether the list knows the command is not asked here.
std::optional<PluginCall> parse_plugin_call(std::string_view name) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const std::size_t bar = name.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return std::nullopt;
  return PluginCall{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

// Tests the command first, then the caller, then the address for open_url, and returns at the
// first failure, so the refusal gives the earliest reason.
std::expected<void, std::string> check_plugin_call(const PermissionList& list, const Caller& caller,
                                                   const PluginCall& call, const Json& args) {
  const auto found = list.allowed.find({call.plugin, call.command});
  if (found == list.allowed.end()) {
    return std::unexpected(
        fmt::format("{} not allowed: the permission list does not grant it", call.name()));
  }
  bool admitted = false;
  // A single entry has to fit both the origin and the window; halves of two entries do not add up.
  for (const AllowedCommand& entry : found->second) {
    if (entry.local_origin_only && !caller.local_origin) continue;
    if (!matches_any(entry.windows, caller.window_label)) continue;
    admitted = true;
    break;
  }
  if (!admitted) {
    return std::unexpected(fmt::format("{} not allowed on window `{}` from this page", call.name(),
                                       caller.window_label));
  }
  if (call.plugin == "opener" && call.command == "open_url") {
    // Arguments that are not an object are treated like a missing key. The end test comes first so
    // that the iterator is not read when nothing was found.
    const auto url = args.is_object() ? args.find("url") : args.end();
    if (url == args.end() || !url->is_string()) {
      return std::unexpected(fmt::format(
          "invalid args `url` for command `open_url`: command open_url missing required key url"));
    }
    const std::string& address = url->get_ref<const std::string&>();
    if (matches_any(list.opener_urls.deny, address) ||
        !matches_any(list.opener_urls.allow, address)) {
      return std::unexpected(
          fmt::format("{} not allowed for the address {}", call.name(), address));
    }
  }
  return {};
}

}  // namespace zorvek::shell

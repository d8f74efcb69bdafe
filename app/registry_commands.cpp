// The registry's rows: the list of known ships, a ship's display settings and dojo text, the
// platform the program was built for and the ship-icon pictures.
#include <string>
#include <vector>

#include "app/command_rows.hpp"
#include "app/svg_icons.hpp"
#include "platform/runtime_names.hpp"
#include "ships/registry.hpp"
#include "ships/running_ships.hpp"

namespace zorvek::app {

namespace {

using state::Json;

// Builds the handler for a command whose sole argument is `pierPath`. `body` is a plain function
// pointer copied into the closure, so the rows below can pass only lambdas without captures, and
// the handler stays valid after this function returns.
Handler pier_only(CommandResult (*body)(const std::string&, state::ShipState&)) {
  return [body](const std::string& name, const ArgumentReader& args,
                const state::AppHandle& app) -> CommandResult {
    ZORVEK_ARG(pier, args.text("pierPath"));
    ZORVEK_ARG(state, managed_state(name, app));
    // `*pier` unwraps the argument; `**state` unwraps the lookup result and then the pointer to
    // the ship state.
    return body(*pier, **state);
  };
}

// Starting from `Json::array()` makes an empty input reply `[]`; a default `Json` would be null.
Json to_json_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

// Overload for ship records: each goes through `ship_info_to_json`, so the reply's fields are
// decided there, and the order follows the input.
Json to_json_list(const std::vector<state::ShipInfo>& ships) {
  Json list = Json::array();
  for (const auto& ship : ships) list.push_back(state::ship_info_to_json(ship));
  return list;
}

}  // namespace

// Each row pairs the command name the page sends with how it runs and its handler. Use `pier_only`
// for a new command when the pier path is enough; otherwise write a full handler that reads its
// own arguments before it looks up the state.
CommandRows registry_command_rows() {
  return {
      {"delete_ship", RunsAs::InCall,
       pier_only([](const std::string& pier, state::ShipState& state) -> CommandResult {
         return null_reply(ships::delete_ship(pier, state));
       })},
      {"remove_ship", RunsAs::InCall,
       pier_only([](const std::string& pier, state::ShipState& state) -> CommandResult {
         // The outcome of the call is not passed on, so the page gets null here where
         // `delete_ship` can report an error.
         ships::remove_ship(pier, state);
         return Json(nullptr);
       })},
      {"is_ship_running", RunsAs::InCall,
       pier_only([](const std::string& pier, state::ShipState& state) -> CommandResult {
         return Json(ships::is_pier_running(state, pier));
       })},
      {"get_running_ships", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         // No argument is read, so whatever the page sends along is ignored.
         ZORVEK_ARG(state, managed_state(name, app));
         return to_json_list(ships::get_running_ships(**state));
       }},
      {"send_dojo", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(command, args.text("command"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::send_dojo(*pier, *command, **state));
       }},
      {"set_server_nickname", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(nickname, args.text("nickname"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::set_server_nickname(*pier, *nickname, app, **state));
       }},
      {"set_ship_icon", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(icon, args.text("shipIcon"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::set_ship_icon(*pier, *icon, app, **state));
       }},
      {"get_platform_info", RunsAs::InCall,
       [](const std::string&, const ArgumentReader&, const state::AppHandle&) -> CommandResult {
         // `supported` depends on the architecture alone: `x86_64` gives true whatever `os` says,
         // and `aarch64` gives false.
         Json info = Json::object();
         info["os"] = platform::build_os();
         info["arch"] = platform::build_arch();
         // The runtime archives the program unpacks exist for x86-64 Windows and Linux.
         info["supported"] = platform::build_arch() == "x86_64";
         return info;
       }},
      {"list_public_svg_icons", RunsAs::InCall,
       [](const std::string&, const ArgumentReader&, const state::AppHandle& app) -> CommandResult {
         auto icons = list_public_svg_icons(app);
         // The error is rewrapped because the list's success value still has to be turned into
         // JSON.
         if (!icons) return std::unexpected(icons.error());
         return to_json_list(*icons);
       }},
  };
}

}  // namespace zorvek::app

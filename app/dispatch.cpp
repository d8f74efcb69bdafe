#include "app/dispatch.hpp"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <thread>

#include "app/arguments.hpp"
#include "app/command_table.hpp"
#include "app/registry_commands.hpp"
#include "app/svg_icons.hpp"
#include "base/channel.hpp"
#include "base/json_text.hpp"
#include "noun/jam_base64.hpp"
#include "runtime/download.hpp"
#include "ships/ship_logs.hpp"
#include "sigil/render.hpp"

namespace zorvek::app {

namespace {

using state::Json;
using Handler = std::function<CommandResult(const std::string& name, const ArgumentReader& args,
                                            const state::AppHandle& app)>;

// Reads one argument into `var`, or ends the handler with its argument error.
#define ZORVEK_ARG(var, read) \
  auto var = (read);          \
  if (!var) return std::unexpected(std::move(var).error())

Json to_json_list(const std::vector<std::string>& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

std::expected<state::ShipState*, std::string> managed_state(const std::string& name,
                                                            const state::AppHandle& app) {
  if (!app.shared_state()) {
    return std::unexpected(fmt::format(
        "invalid args `state` for command `{}`: the ship state was not registered", name));
  }
  return app.shared_state().get();
}

CommandResult not_available(const std::string& name) {
  return std::unexpected(fmt::format("{} is not available yet", name));
}

// A command whose body belongs to a subsystem still to come: its arguments are read in full so
// the page already gets the real argument errors.
Handler pending(std::vector<std::string_view> text_keys,
                std::vector<std::string_view> optional_keys, bool takes_state) {
  return
      [text_keys, optional_keys, takes_state](const std::string& name, const ArgumentReader& args,
                                              const state::AppHandle& app) -> CommandResult {
        for (auto key : text_keys) {
          ZORVEK_ARG(value, args.text(key));
        }
        for (auto key : optional_keys) {
          ZORVEK_ARG(value, args.optional_text(key));
        }
        if (takes_state) {
          ZORVEK_ARG(state, managed_state(name, app));
        }
        return not_available(name);
      };
}

Handler pier_only(CommandResult (*body)(const std::string&, state::ShipState&)) {
  return [body](const std::string& name, const ArgumentReader& args,
                const state::AppHandle& app) -> CommandResult {
    ZORVEK_ARG(pier, args.text("pierPath"));
    ZORVEK_ARG(state, managed_state(name, app));
    return body(*pier, **state);
  };
}

const std::vector<std::pair<std::string_view, Handler>>& handlers() {
  static const auto* table = new std::vector<std::pair<std::string_view, Handler>>{
      {"boot_comet", pending({"binaryPath", "pierDir", "cometName"}, {"loomSize"}, true)},
      {"boot_key", pending({"keyFilePath", "pierDir"}, {"loomSize"}, true)},
      {"boot_existing", pending({"pierPath"}, {"loomSize"}, true)},
      {"download_urbit",
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(dest, args.text("destDir"));
         auto path = runtime::download_urbit(*dest, app);
         if (!path) return std::unexpected(path.error());
         return Json(*path);
       }},
      {"restart_ship", pending({"pierPath"}, {"loomSize"}, true)},
      {"stop_ship_main", pending({"pierPath"}, {}, true)},
      {"ship_stop_jam", pending({"pierPath"}, {}, true)},
      {"delete_ship", pier_only(delete_ship)},
      {"remove_ship", pier_only(remove_ship)},
      {"is_ship_running", pier_only(is_ship_running)},
      {"get_running_ships",
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(state, managed_state(name, app));
         return get_running_ships(**state);
       }},
      {"send_dojo",
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(command, args.text("command"));
         ZORVEK_ARG(state, managed_state(name, app));
         return send_dojo(*pier, *command, **state);
       }},
      {"set_server_nickname",
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(nickname, args.text("nickname"));
         ZORVEK_ARG(state, managed_state(name, app));
         return set_server_nickname(*pier, *nickname, app, **state);
       }},
      {"set_ship_icon",
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(icon, args.text("shipIcon"));
         ZORVEK_ARG(state, managed_state(name, app));
         return set_ship_icon(*pier, *icon, app, **state);
       }},
      {"get_platform_info", [](const std::string&, const ArgumentReader&,
                               const state::AppHandle&) { return get_platform_info(); }},
      {"list_public_svg_icons",
       [](const std::string&, const ArgumentReader&, const state::AppHandle& app) -> CommandResult {
         auto icons = list_public_svg_icons(app);
         if (!icons) return std::unexpected(icons.error());
         return to_json_list(*icons);
       }},
      {"append_ship_log_line",
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(line, args.text("line"));
         ZORVEK_ARG(state, managed_state(name, app));
         auto written = ships::append_ship_log_line((*state)->data_dir, *pier, *line);
         if (!written) return std::unexpected(written.error());
         return Json(nullptr);
       }},
      {"open_ship_logs_folder",
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(state, managed_state(name, app));
         auto opened = ships::open_ship_logs_folder((*state)->data_dir);
         if (!opened) return std::unexpected(opened.error());
         return Json(nullptr);
       }},
      {"request_access_code", pending({"pierPath"}, {}, true)},
      {"conn_get_access_code", pending({"pierPath"}, {}, true)},
      {"recode", pending({"pierPath"}, {}, true)},
      {"conn_get_version", pending({"pierPath"}, {}, true)},
      {"scry_access_code", pending({"pierPath"}, {}, false)},
      {"scry_kelvin_version", pending({"pierPath"}, {}, false)},
      {"scry_all_versions", pending({"pierPath"}, {}, false)},
      {"pack_ship", pending({"pierPath"}, {}, true)},
      {"meld_ship", pending({"pierPath"}, {}, true)},
      {"roll_ship", pending({"pierPath"}, {}, true)},
      {"chop_ship", pending({"pierPath"}, {}, true)},
      {"runtime_update", pending({"pierPath"}, {}, true)},
      {"refresh_ship_size_command", pending({"pierPath"}, {}, true)},
      {"refresh_all_ship_sizes", pending({}, {}, true)},
      {"get_memory_schedule", pending({"pierPath", "op"}, {}, true)},
      {"get_memory_schedules_for_ship", pending({"pierPath"}, {}, true)},
      {"list_memory_schedules", pending({}, {}, true)},
      {"set_memory_schedule",
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(schedule, args.schedule("schedule"));
         ZORVEK_ARG(state, managed_state(name, app));
         return not_available(name);
       }},
      {"clear_memory_schedule", pending({"pierPath", "op"}, {}, true)},
      {"clear_all_memory_schedules_for_ship", pending({"pierPath"}, {}, true)},
      {"jam_atom",
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(data, args.bytes("data"));
         return Json(noun::jam_atom_base64(*data));
       }},
      {"jam_cell",
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(head, args.bytes("headData"));
         ZORVEK_ARG(tail, args.bytes("tailData"));
         return Json(noun::jam_cell_base64(*head, *tail));
       }},
      {"jam_hoon_noun",
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(noun_json, args.text("nounJson"));
         return std::unexpected("Noun JSON parsing not yet implemented");
       }},
      {"render_sigil",
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle&) -> CommandResult {
         ZORVEK_ARG(patp, args.text("patp"));
         ZORVEK_ARG(icon, args.optional_flag("icon"));
         ZORVEK_ARG(size, args.optional_u32("size"));
         ZORVEK_ARG(foreground, args.optional_text("foreground"));
         ZORVEK_ARG(background, args.optional_text("background"));
         ZORVEK_ARG(margin, args.optional_flag("margin"));
         auto svg =
             sigil::render_sigil_command(std::move(*patp), *icon, *size, std::move(*foreground),
                                         std::move(*background), *margin);
         if (!svg) return std::unexpected(svg.error());
         return Json(*svg);
       }},
  };
  return *table;
}

#undef ZORVEK_ARG

const Handler& handler_for(std::string_view name) {
  for (const auto& [command, handler] : handlers()) {
    if (command == name) return handler;
  }
  // The table above and the command table list the same 42 names.
  std::terminate();
}

// Runs one call to its answer; nothing thrown inside escapes to the thread that runs it.
void run_call(const state::AppHandle& app, const CallRecord& call, const Responder& respond) {
  Reply reply;
  try {
    ArgumentReader args(call);
    auto result = handler_for(call.name)(call.name, args, app);
    if (result) {
      reply = base::compact_json(*result);
    } else {
      reply = std::unexpected(std::move(result).error());
    }
  } catch (const std::exception& e) {
    reply = std::unexpected(std::string(e.what()));
  } catch (...) {
    reply = std::unexpected(std::string("unknown error"));
  }
  try {
    respond(std::move(reply));
  } catch (...) {
    // The host could not deliver the answer; there is nobody left to tell.
  }
}

// The one command thread: in-call commands run here one at a time, in arrival order. It lives
// for the whole process, like the window's event loop it stands in for.
class CommandThread {
 public:
  CommandThread() {
    auto [tx, rx] = base::make_channel<std::function<void()>>();
    sender_ = std::make_unique<base::Sender<std::function<void()>>>(std::move(tx));
    std::thread([rx = std::move(rx)]() mutable {
      while (auto job = rx.recv()) (*job)();
    }).detach();
  }
  void post(std::function<void()> job) { sender_->send(std::move(job)); }

 private:
  std::unique_ptr<base::Sender<std::function<void()>>> sender_;
};

CommandThread& command_thread() {
  // Never destroyed: the thread may still be serving a call while the process ends.
  static auto* thread = new CommandThread();
  return *thread;
}

}  // namespace

bool dispatch_command(const state::AppHandle& app, CallRecord call, Responder respond) {
  const CommandName* command = find_command(call.name);
  if (!command) return false;
  auto shared_respond = std::make_shared<Responder>(std::move(respond));
  auto job = [app, call = std::move(call), shared_respond] {
    run_call(app, call, *shared_respond);
  };
  if (command->runs == RunsAs::InCall) {
    command_thread().post(std::move(job));
    return true;
  }
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::exception& e) {
    // Without a thread of its own the task still owes its call an answer.
    (*shared_respond)(std::unexpected(std::string(e.what())));
  }
  return true;
}

}  // namespace zorvek::app

// The ship lifecycle's rows: booting, restarting and stopping ships, and the ship log files.
#include "app/command_rows.hpp"
#include "ships/boot.hpp"
#include "ships/restart.hpp"
#include "ships/ship_logs.hpp"
#include "ships/start.hpp"
#include "ships/stop.hpp"

namespace zorvek::app {

// The handlers share one pattern: read the arguments the command has, look up the managed state,
// then call a `ships::` function and let `null_reply` turn its result into the reply. A boot
// therefore hands the page no data about the ship it started.
CommandRows ship_command_rows() {
  return {
      {"boot_comet", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(binary, args.text("binaryPath"));
         ZORVEK_ARG(pier_dir, args.text("pierDir"));
         ZORVEK_ARG(comet, args.text("cometName"));
         // Read through `optional_text`, unlike the three fields above, so the page may leave it
         // out; `*loom` unwraps the read itself and passes an absent size on to `start_ship`.
         ZORVEK_ARG(loom, args.optional_text("loomSize"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::start_ship(*binary, *pier_dir, *comet, *loom, app, **state));
       }},
      {"boot_key", RunsAs::Task,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(key_file, args.text("keyFilePath"));
         ZORVEK_ARG(pier_dir, args.text("pierDir"));
         ZORVEK_ARG(loom, args.optional_text("loomSize"));
         ZORVEK_ARG(state, managed_state(name, app));
         // Unlike `boot_comet`, this passes on neither a binary path nor a ship name: only the key
         // file and the folder come from the page.
         return null_reply(ships::boot_key(*key_file, *pier_dir, *loom, app, **state));
       }},
      {"boot_existing", RunsAs::Task,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         // The key is `pierPath`, as in the restart and stop rows, not the `pierDir` that the two
         // boot rows above read.
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(loom, args.optional_text("loomSize"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::boot_existing(*pier, *loom, app, **state));
       }},
      {"restart_ship", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(loom, args.optional_text("loomSize"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::restart_ship(*pier, *loom, app, **state));
       }},
      {"stop_ship_main", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         // Receives `app` as well as the state, while the jam shutdown below works from the state
         // alone.
         return null_reply(ships::stop_ship(*pier, app, **state));
       }},
      {"ship_stop_jam", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(state, managed_state(name, app));
         return null_reply(ships::send_jam_shutdown(*pier, **state));
       }},
      {"append_ship_log_line", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(pier, args.text("pierPath"));
         ZORVEK_ARG(line, args.text("line"));
         ZORVEK_ARG(state, managed_state(name, app));
         // Only the data folder is taken from the state, so this row does not check that the pier
         // belongs to a known ship.
         return null_reply(ships::append_ship_log_line((*state)->data_dir, *pier, *line));
       }},
      {"open_ship_logs_folder", RunsAs::InCall,
       [](const std::string& name, const ArgumentReader&,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(state, managed_state(name, app));
         // The data folder is the sole input, so the folder opened does not depend on a ship.
         return null_reply(ships::open_ship_logs_folder((*state)->data_dir));
       }},
  };
}

}  // namespace zorvek::app

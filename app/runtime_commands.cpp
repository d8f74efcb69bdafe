// The runtime download's row.
#include "app/command_rows.hpp"
#include "runtime/download.hpp"

namespace zorvek::app {

CommandRows runtime_command_rows() {
  return {
      {"download_urbit", RunsAs::Task,
       [](const std::string&, const ArgumentReader& args,
          const state::AppHandle& app) -> CommandResult {
         ZORVEK_ARG(dest, args.text("destDir"));
         auto path = runtime::download_urbit(*dest, app);
         // The error is carried over by hand because the success value is not yet a reply: here it
         // is a path, returned as JSON rather than null.
         if (!path) return std::unexpected(path.error());
         return state::Json(*path);
       }},
  };
}

}  // namespace zorvek::app

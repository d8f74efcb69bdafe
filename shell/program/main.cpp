// zorvek: the desktop program. Everything happens in start-up and the window's event loop.
#include "app/dispatch.hpp"
#include "app/shell.hpp"
#include "app/startup.hpp"
#include "platform/current_process.hpp"
#include "shell/gtk_shell.hpp"

int main() {
  zorvek::shell::GtkShell shell({.commands = zorvek::app::dispatch_command, .on_page_loaded = {}});
  const int code = zorvek::app::run_app(shell, zorvek::app::start_options());
  // Closing the window ends the program where it stands: ship watchers, workers and the
  // scheduler are still running on their threads and must not meet destroyed statics.
  zorvek::platform::end_process_now(code);
}

// The window: GTK 3 and WebKitGTK 4.1.
//
// One window `main` from the built-in configuration, the page served from the embedded files on
// the program's own origin zorvek://localhost/, the bridge script injected into its main frame,
// page calls routed through the permission gate to the plug-ins or to the dispatcher, replies and
// events brought back in their order through the bounded queue of page_delivery.hpp. What the
// page is and what it may reach (its origin, the navigations the window follows, the key that
// only the page's top frame knows) are the rules of page_origin.hpp; what the scheme answers is
// page_server.hpp. The page's local storage lives in "com.ostrivane.zorvek" under the user's
// data folder.
//
//   GtkShell shell({.commands = app::dispatch_command, .on_page_loaded = {}});
//   const int code = app::run_app(shell, app::start_options());
//   std::fflush(nullptr);
//   std::_Exit(code);  // the ships' threads still run and must not meet destroyed statics
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/call.hpp"
#include "app/shell.hpp"
#include "shell/config/app_context.hpp"

namespace zorvek::shell {

// What a test may look at once the page has loaded. Every call is made on the main thread.
class WindowProbe {
 public:
  virtual ~WindowProbe() = default;
  [[nodiscard]] virtual std::string title() = 0;
  [[nodiscard]] virtual std::pair<int, int> size() = 0;
  [[nodiscard]] virtual std::string uri() = 0;
  // Runs the body of an async JavaScript function in the page; `done` gets the JSON text of its
  // result or the error.
  virtual void run_script(std::string body,
                          std::function<void(std::expected<std::string, std::string>)> done) = 0;
  // Writes what the web view shows to a PNG file.
  virtual void snapshot(std::filesystem::path png, std::function<void(bool)> done) = 0;
  // Closes the window, which ends `run`.
  virtual void close() = 0;
};

struct GtkShellOptions {
  // The dispatcher of the 42 commands (app::dispatch_command in the program).
  std::function<bool(const state::AppHandle&, app::CallRecord, app::Responder)> commands;
  // Called once when the first page has finished loading; the program leaves it empty.
  std::function<void(WindowProbe&)> on_page_loaded;
};

class GtkShell final : public app::Shell {
 public:
  explicit GtkShell(GtkShellOptions options);
  ~GtkShell() override;

  void build_context() override;
  int run(std::shared_ptr<state::ShipState> state,
          std::function<void(const state::AppHandle&)> setup) override;
  // Opens the window and starts loading its page at once; page calls that come before the state
  // is ready wait, in their order, until it has arrived and `setup` has run.
  int run_loading(PendingState state, std::function<void(const state::AppHandle&)> setup) override;

 private:
  struct Window;
  GtkShellOptions options_;
  std::optional<AppContext> context_;
  std::unique_ptr<Window> window_;
};

}  // namespace zorvek::shell

// The window side of the program, as start-up sees it.
//
// The GTK shell implements it; the headless host implements it without a window. Start-up
// (`run_app`) calls `build_context` on a thread with an 8 MiB stack and joins it (an exception
// there ends the program with exit code 101), then `run_loading`, which owns the main thread
// until the window closes. The ship state is still being loaded then, on a thread beside it.
#pragma once

#include <functional>
#include <future>
#include <memory>

#include "state/app_handle.hpp"

namespace zorvek::app {

class Shell {
 public:
  virtual ~Shell() = default;

  // Builds the shell's constant context (configuration, page files, permission list).
  virtual void build_context() = 0;

  // Runs the event loop. The shell builds its `AppHandle` around its own event sink and the given
  // state, calls `setup` with it exactly once before any command is dispatched, then routes page
  // calls to `dispatch_command`. Returns the process exit code.
  virtual int run(std::shared_ptr<state::ShipState> state,
                  std::function<void(const state::AppHandle&)> setup) = 0;

  // The ship state as start-up hands it over while it is still loading (the ships file read and
  // the runtimes an earlier run left behind ended).
  using PendingState = std::shared_future<std::shared_ptr<state::ShipState>>;

  // As `run`, started before the state is ready: a shell with a window may open it and start
  // its page meanwhile, but it builds its `AppHandle`, calls `setup` and serves page commands
  // only once the state has arrived. Without a window of its own to start, a shell waits.
  virtual int run_loading(PendingState state, std::function<void(const state::AppHandle&)> setup) {
    return run(state.get(), std::move(setup));
  }
};

}  // namespace zorvek::app

namespace zorvek::app {

// The program's entry after `main`: resolves the data folder, copies legacy files, builds the
// ship state, builds the shell's context on its own 8 MiB thread and runs the shell. Returns the
// process exit code (101 when building the context failed).
int run_app(Shell& shell);

}  // namespace zorvek::app

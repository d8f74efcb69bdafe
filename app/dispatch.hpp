// The one door through which the page reaches the native side: the 42 commands.
//
// The host (GTK shell, headless host) hands every page call that is not a shell plug-in's own
// command to `dispatch_command`. A name outside the 42 is not handled (false) and the host answers
// "Command {} not found" itself. A handled call is answered exactly once through `respond`:
// in-call commands one at a time, in arrival order, on the dispatcher's command thread; the
// three task commands (`boot_key`, `boot_existing`, `download_urbit`) on worker threads. So
// `dispatch_command` itself returns at once and `respond` is called from another thread.
//
// What each command reads and runs is its row in the command table (app/command_table.hpp).
#pragma once

#include "app/call.hpp"
#include "state/app_handle.hpp"

namespace zorvek::app {

// Handles the call when its name is one of the 42 commands and returns true; otherwise returns
// false without touching anything.
bool dispatch_command(const state::AppHandle& app, CallRecord call, Responder respond);

}  // namespace zorvek::app

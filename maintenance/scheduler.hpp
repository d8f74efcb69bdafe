// The maintenance scheduler: a thread of its own that, every 30 seconds, starts the schedules
// that are due, through the same start as the page's pack, meld, roll and chop buttons.
//
// A schedule is due when it is enabled, not running and its next run is now or earlier. Of the
// due schedules of one pier only the first in list order starts in a tick; the others, and all
// whose pier is busy with another operation or a runtime update, wait 90 to 120 seconds
// ("waiting") and are tried again then. Every change is saved, announced with
// `memory-schedule-updated`, and told in the ship's terminal.
//
//   auto started = platform::start_detached("scheduler", [app] { run_scheduler_loop(app); });
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "maintenance/bookkeeping.hpp"
#include "state/app_handle.hpp"

namespace zorvek::maintenance {

// How the scheduler starts an operation: `run_memory_op`, or a stand-in in tests.
using StartOperation = std::function<std::expected<void, StartError>(
    std::string_view op, std::string_view pier_path, const state::AppHandle& app,
    state::ShipState& state)>;

// One pass over the schedules. Fails only with the text of a save that failed; the schedules
// that pass had marked running are then recorded as failed with that text, so none stays
// running for the rest of the program's run.
[[nodiscard]] std::expected<void, std::string> run_scheduler_tick(const state::AppHandle& app,
                                                                  const StartOperation& start);

// The scheduler thread's body: a tick at once, then each one 30 s after the previous ended.
// A failed tick is printed to standard error. Never returns.
[[noreturn]] void run_scheduler_loop(state::AppHandle app, StartOperation start);
[[noreturn]] void run_scheduler_loop(state::AppHandle app);

}  // namespace zorvek::maintenance

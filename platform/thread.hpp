// Running work on a thread with a stack of a chosen size, and waiting for it; and starting the
// program's detached background threads.
//
// The standard thread has the system's default stack and no way to choose another. Start-up
// builds its configuration on an 8 MiB thread; tests run the noun codec on a 1 MiB thread to
// show that hostile, deeply nested nouns never recurse on the stack.
//
//   auto done = platform::run_with_stack(8 << 20, [] { build_configuration(); });
//   if (!done) report(done.error());
//
//   auto started = platform::start_detached("housekeeping", [app] { run_housekeeping(app); });
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace zorvek::platform {

// Runs `work` on a new thread whose stack holds `stack_bytes` (rounded up to what the system
// allows) and waits for it to end. An exception thrown by `work` is thrown again here. The error
// is the system's text when the thread could not be started.
[[nodiscard]] std::expected<void, std::string> run_with_stack(std::size_t stack_bytes,
                                                              std::function<void()> work);

// Starts `work` on a thread of its own that nobody joins (watchers, feeders, fetchers, workers,
// the scheduler, housekeeping). Whatever `work` throws is caught at the thread's top and
// reported on standard error as "[zorvek] The {name} thread stopped: {reason}", so one failing
// background thread never ends the program. The error is the system's text when no thread
// could be started.
[[nodiscard]] std::expected<void, std::string> start_detached(std::string name,
                                                              std::function<void()> work);

// What a detached thread runs at its top: `work`, with whatever it throws caught and reported on
// standard error as above.
void run_reporting_failure(const std::string& name, const std::function<void()>& work);

}  // namespace zorvek::platform

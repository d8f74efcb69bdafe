// Bringing a ship down before its runtime is run directly on the pier, and starting it again
// afterwards.
//
// Only one runtime may hold a pier: the shutdown asks the ship to exit over its conn pipe,
// waits for the lock file to go and then for every runtime process of the pier to end, and
// kills what is left. Whatever happens, the pier ends with no running entry, no stdin channel
// and a "stopped" record. Every step is reported as a `ship-log` line.
//
//   if (!maintenance::shutdown_for_maintenance(pier, app, jam)) ...   // a runtime survived
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"

namespace zorvek::maintenance {

// The ship's graceful exit over its conn pipe (the lifecycle's jam shutdown of the pier).
using JamShutdown = std::function<std::expected<void, std::string>()>;
// The lifecycle's restart of the pier.
using RestartShip = std::function<std::expected<void, std::string>()>;

// True when no runtime of the pier lives at the end and no lock of it holds (the pier's
// occupants, ships/pier_runtimes.hpp). A runtime of the pier that the shutdown may not end (one
// started by hand from another runtime file) and that does not answer the exit request makes it
// false: the caller refuses the run.
[[nodiscard]] bool shutdown_for_maintenance(std::string_view pier_path, const state::AppHandle& app,
                                            const JamShutdown& jam_shutdown);

// Waits up to about 10 s for the pier's runtime processes to go (`runtime_path` is the record's
// `binaryPath`), 2 s more, then restarts.
[[nodiscard]] std::expected<void, std::string> restart_after_maintenance(
    std::string_view pier_path, std::string_view runtime_path, const state::AppHandle& app,
    const RestartShip& restart);

}  // namespace zorvek::maintenance

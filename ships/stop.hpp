// Stopping a ship: asking its runtime to exit cleanly, escalating only when it does not, and
// taking the ship out of the running registries.
//
// The escalation: the drum-exit request over the conn pipe and up to about 10 s of waiting for
// the pier's runtime to go; then the same request through the click script and another wait;
// then a forced kill of the recorded process id. Each request gets at most 8 s, so the escalation
// ends within about 40 s whatever the runtime does. Each step is reported as a `ship-log` line.
// Afterwards the registered child is ended and reaped (bounded), and then every runtime process
// of the pier that the program may end and the process table still shows (workers that outlived
// their runtime, a runtime of another spelling of the pier), each reported; a maintenance run that
// holds the pier is never among them. Then the stdin channel is dropped, the record marked
// "stopped", the ships file saved and the pier measured again. Every wait goes through the platform
// clock.
//
//   auto stopped = ships::stop_ship(pier_path, app, app.state());   // 20 s and more, under 40 s
//
// `send_jam_shutdown` is also the first step of the shutdown for maintenance, and
// `kill_ship_processes_via_powershell` the kill of a restart that knows no process id.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// The drum-exit request written to the conn pipe at `conn_path` (as stored, untrimmed). Fails
// with "Conn pipe is not available for this ship yet" for no path or a blank one, "Failed to
// connect to conn pipe {}: {}" or "Failed to write to conn pipe: {}". A reply that cannot be read
// is no failure: the request went out.
[[nodiscard]] std::expected<void, std::string> send_drum_exit_via_conn(
    const std::optional<std::string>& conn_path);

// The same request as a stop sends it: success once it is written, its reply waited for at most
// `bound` (through the platform clock), which also bounds the connect and the write.
[[nodiscard]] std::expected<void, std::string> send_drum_exit_via_conn(
    const std::optional<std::string>& conn_path, std::chrono::milliseconds bound);

// How long a stop gives each exit request, over the conn pipe and through the click script.
inline constexpr std::chrono::seconds kExitRequestBound{8};

// `send_drum_exit_via_conn` with the `connPort` of the pier's first record. Neither waits, kills
// nor changes a record. The body of `ship_stop_jam`.
[[nodiscard]] std::expected<void, std::string> send_jam_shutdown(std::string_view pier_path,
                                                                 state::ShipState& state);

// True as soon as the pier's lock file names no running process; false after 20 checks 500 ms
// apart all found it running.
[[nodiscard]] bool wait_for_ship_exit(std::string_view pier_path);

// Force-kills the pier's runtime processes that the program may end (the `Endable` runtimes of
// its occupants, ships/pier_runtimes.hpp; `runtime_path` is the record's `binaryPath`), then
// pauses 800 ms and waits for them to end. Fails only when the process table cannot be read:
// "Failed to kill ships at {} via PowerShell: {}".
[[nodiscard]] std::expected<void, std::string> kill_ship_processes_via_powershell(
    state::ShipState& state, std::string_view pier_path, std::string_view runtime_path);

// The whole stop; the body of `stop_ship_main`. Fails with "Failed to kill process {}: {}" or
// "Failed to inspect process state: {}", the ship then staying registered and its record as it
// was. A pier without a record is cleaned up silently.
[[nodiscard]] std::expected<void, std::string> stop_ship(const std::string& pier_path,
                                                         const state::AppHandle& app,
                                                         state::ShipState& state);

}  // namespace zorvek::ships

// Ending the runtime a start launched, and taking its pier out of the running ships.
//
// A pier counts as running while its entry is in `running_ships`, so its entry stays there
// until the process is killed and reaped: no boot of the same pier passes the running check
// while the old runtime may still live. The lock is never held while the process is waited
// for, and that wait is bounded; a runtime that has not gone by then is reaped by a background
// thread of its own.
//
//   (void)ships::end_running_ship(state, pier_path);   // remove, delete, stop, restart
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// How long a killed runtime is waited for before a background thread takes the wait over.
inline constexpr std::chrono::seconds kReapWait{5};

// Ends the runtime (only that one process) and reaps it, waiting at most `kReapWait`.
// "Failed to kill child process: {}" when the kill fails; then nothing is waited for.
[[nodiscard]] std::expected<void, std::string> kill_child_process(
    const std::shared_ptr<platform::Child>& child);

// Takes the first `running_ships` entry of exactly this pier path out of the list after
// `kill_child_process` on its child, whose failure it ignores. Dropping the entry closes its
// handles. False when the pier had no entry.
bool end_running_ship(state::ShipState& state, std::string_view pier_path);

// True when a `RunningShip` entry names this pier, by its identity (ships/pier_identity.hpp): the
// one running check of every start, the maintenance shutdown and the page's question.
[[nodiscard]] bool is_pier_running(state::ShipState& state, std::string_view pier_path);

// Ends and unregisters every runtime of the pier, by its identity: the entries and stdin
// channels of this pier text and of every other spelling of the same pier. The maintenance
// shutdown leaves the pier with no runtime that a later start would meet.
void end_all_runtimes_of_pier(state::ShipState& state, std::string_view pier_path);

// Removes every `stdin_channels` entry of exactly this pier path, which ends their stdin feeders.
void drop_stdin_channels(state::ShipState& state, std::string_view pier_path);

// True when a `stdin_channels` entry has exactly this pier path.
[[nodiscard]] bool has_stdin_channel(state::ShipState& state, std::string_view pier_path);

// The record of a ship whose runtime has gone: "stopped", and no process id, web address, ports
// or conn pipe.
void mark_record_stopped(state::ShipInfo& ship);

}  // namespace zorvek::ships

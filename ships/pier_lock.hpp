// A pier's lock file, the runtimes that serve the pier, and the runtimes an earlier run of the
// program left behind.
//
// A running runtime keeps its process id, in decimal, in the file `lock` of its pier's `.urb`
// folder. The program never writes that file; it reads it to tell whether a pier's runtime
// still runs (the stop escalation polls this), and at start-up to find runtimes that outlived
// the previous run (closing the window leaves ships running) and end them.
//
// The file is in a folder the user owns, and process ids are reused, so an id read from it
// only leads to a kill when that process is a runtime of this very pier (its executable and
// arguments say so, see platform/runtime_processes.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kill_tree.hpp"
#include "state/ship_info.hpp"

namespace zorvek::ships {

using platform::kill_process_tree;

// `<pier>/.urb/lock`.
[[nodiscard]] std::filesystem::path lock_file_path(std::string_view pier_path);

// A lock file's content as a process id: after Unicode white space is trimmed from both ends,
// an optional single "+" and one or more ASCII digits whose value fits 32 bits unsigned.
// Anything else (empty, a lone sign, a minus, other characters, a larger number) gives nothing.
[[nodiscard]] std::optional<std::uint32_t> parse_lock_pid(std::string_view content);

// True when the pier's lock file names a process id and that process runs. A missing,
// unreadable or malformed lock file answers false.
[[nodiscard]] bool is_pier_process_alive(std::string_view pier_path);

// True when `pid` runs and is a runtime of this pier, whose record names `runtime_path` as its
// runtime (the rule of platform/runtime_processes.hpp).
[[nodiscard]] bool is_pier_runtime(std::string_view pier_path, std::string_view runtime_path,
                                   std::uint32_t pid);

// Whether the pier's lock file is there at all (the runtime removes it as it exits).
[[nodiscard]] bool lock_file_present(std::string_view pier_path);

// True when the lock file names a live runtime of this pier. A lock naming any other process
// (an id reused after a reboot) holds nothing.
[[nodiscard]] bool lock_names_pier_runtime(std::string_view pier_path,
                                           std::string_view runtime_path);

// The ids of the pier's runtime processes (the rule of platform/runtime_processes.hpp;
// `runtime_path` the record's `binaryPath`), in the order the system lists them. A process table
// that cannot be read lists none.
[[nodiscard]] std::vector<std::uint32_t> list_ship_process_ids(std::string_view pier_path,
                                                               std::string_view runtime_path);

// No runtime of the pier runs. When the process table cannot be read, a lock naming any live
// process keeps the pier taken: nothing is freed on a guess.
[[nodiscard]] bool pier_is_free(std::string_view pier_path, std::string_view runtime_path);

// The lock files that `clear_stale_locks` removes: the runtime's `.urb/lock`, and with it the
// pier's `.vere.lock` before a roll.
enum class StaleLocks { RuntimeLock, RuntimeAndVereLocks };

// Removes the pier's lock files, but only when `pier_is_free`: a lock taken from under a live
// runtime would let the next runtime open the pier beside it. False when the pier is not free;
// a delete that fails is passed over.
[[nodiscard]] bool clear_stale_locks(std::string_view pier_path, std::string_view runtime_path,
                                     StaleLocks which);

// The pier's own runtime copy (`<pier>/.run`, `.run.exe` on Windows) when it is there.
[[nodiscard]] std::optional<std::string> pier_runtime_copy(std::string_view pier_path);

// At start-up, for one loaded record: kills the runtime its lock file names when that process
// is a live runtime of this pier, and deletes the lock file; reports on standard error what it
// found; returns the record "stopped" with no process id, every other field as loaded.
[[nodiscard]] state::ShipInfo reap_orphan_on_load(state::ShipInfo record);

}  // namespace zorvek::ships

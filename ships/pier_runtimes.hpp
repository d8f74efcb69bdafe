// The runtime processes that serve a pier, and the pier's own runtime copy.
//
// A process is a runtime of a pier by the rule of platform/runtime_processes.hpp: its program
// and arguments say so, `runtime_path` being the record's `binaryPath`. Only such a process is
// ever ended for a pier: a lock file's id may by now belong to anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::ships {

// True when `pid` runs and is a runtime of this pier.
[[nodiscard]] bool is_pier_runtime(std::string_view pier_path, std::string_view runtime_path,
                                   std::uint32_t pid);

// True when the lock file names a live runtime of this pier. A lock naming any other process
// (an id reused after a reboot) holds nothing.
[[nodiscard]] bool lock_names_pier_runtime(std::string_view pier_path,
                                           std::string_view runtime_path);

// The ids of the pier's runtime processes, in the order the system lists them. A process table
// that cannot be read lists none.
[[nodiscard]] std::vector<std::uint32_t> list_ship_process_ids(std::string_view pier_path,
                                                               std::string_view runtime_path);

// True when one of the pier's lock files (`.urb/lock`, `.vere.lock`) names a live process that
// looks like a runtime of it: its program file is named as the runtime's are (`urbit`, `.run`;
// `.exe` on Windows), or one of its arguments names the pier. Such a process keeps the pier
// taken, whichever runtime file it was started from, but it is never ended on the lock's word:
// the id may belong to anything by now.
[[nodiscard]] bool lock_holds_pier(std::string_view pier_path);

// No runtime of the pier runs: the process query lists none and no lock holds it
// (`lock_holds_pier`). When the process table cannot be read, a lock naming any live process
// keeps the pier taken: nothing is freed on a guess.
[[nodiscard]] bool pier_is_free(std::string_view pier_path, std::string_view runtime_path);

// A live runtime working at or inside the folder of this identity, whether or not any record
// knows its pier: the pier it works on (or the folder it works in), or nothing. Found from the
// lock files of every pier inside the folder (`lock_holds_pier`), and from the process table:
// a process whose program is named as a runtime's, is one of `runtimes` or lies inside the
// folder, and whose pier argument or working folder lies inside it. Links are not followed and
// `.urb` folders are not searched.
[[nodiscard]] std::optional<std::string> live_runtime_within(
    const std::string& folder_identity, const std::vector<std::string>& runtimes);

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

}  // namespace zorvek::ships

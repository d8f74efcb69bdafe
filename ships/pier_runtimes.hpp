// What lives on a pier: the one answer every start, stop, restart, deletion, maintenance run and
// the start-up reaping decide from.
//
// One answer is one reading: the pier's lock files first, then the process table once, so a
// runtime that wrote its lock before the table was read is in the table. Each runtime process is
// judged by the rule of ships/runtime_rule.hpp, and each lock file's process by the same rule:
//   - a lock holds the pier only while its process is a runtime of this pier. A lock naming a
//     runtime of another pier (its id reused by bus after zod crashed), a shell, an editor or no
//     process at all is stale: a start clears it and goes on;
//   - nothing is ever ended on a lock's word, only the `Endable` runtimes the table shows;
//   - where the process table cannot be read, a lock naming a live process keeps the pier
//     taken: nothing is freed on a guess.
//
//   auto seen = ships::pier_occupants(state, pier_path, record.binary_path);
//   if (seen.taken()) return std::unexpected("zod is already running");
//   ships::clear_stale_locks(seen);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/ship_state.hpp"

namespace zorvek::ships {

// A lock file that names a live process, and whose process that is.
struct LockSeen {
  enum class Holder {
    ThisPier,   // a runtime of this pier: it holds the pier
    Elsewhere,  // a runtime of another pier, or no runtime at all: the lock is stale
    Unknown,    // the process table could not be read: it holds the pier
  };
  std::filesystem::path file;
  std::uint32_t pid = 0;
  Holder holder = Holder::Elsewhere;
};

// What lives on one pier.
struct PierOccupants {
  std::string pier_path;  // as asked
  std::string identity;
  // Runtimes of the pier the program may end, and those it never ends (ships/runtime_rule.hpp).
  std::vector<std::uint32_t> endable;
  std::vector<std::uint32_t> refusing;
  // Every lock file of the pier with its process, and the lock files that name no live process
  // (a crash left them) or no process id.
  std::vector<LockSeen> locks;
  std::vector<std::filesystem::path> dead_locks;
  // Why the process table could not be read; empty when it was.
  std::string table_error;

  // A lock of the pier names a runtime of it (or, unreadable table, any live process).
  [[nodiscard]] bool lock_held() const;
  // Some runtime lives on the pier: nothing may start on it, and no maintenance run under it.
  [[nodiscard]] bool taken() const;
  // Every runtime of the pier the table shows.
  [[nodiscard]] std::vector<std::uint32_t> runtimes() const;
  // Lock files that hold nothing: they name no live process, or one that is no runtime of this
  // pier.
  [[nodiscard]] std::vector<std::filesystem::path> stale_locks() const;
};

// What lives on the pier (`runtime_path` the record's `binaryPath`, or the runtime a start would
// run), judged with every record of `state` known.
[[nodiscard]] PierOccupants pier_occupants(state::ShipState& state, std::string_view pier_path,
                                           std::string_view runtime_path);
// The same with no records known but this pier's own (the start-up reaping reads the records
// before the state holds them).
[[nodiscard]] PierOccupants pier_occupants(std::string_view pier_path,
                                           std::string_view runtime_path);

// A runtime working at or inside a folder being deleted.
struct RuntimeInside {
  std::uint32_t pid = 0;
  std::string place;  // the pier it works on, or the folder it works in
};

// What lives at or inside the folder of this identity, from one reading: every runtime of the
// piers there (`piers`, each a pier path with its record's runtime or empty), every lock of
// theirs that holds, and every other runtime whose arguments or working folder lie inside, in
// the order the system lists them. `spared` and the processes they started are passed over (the
// ship's own registered runtime, which the deletion ends itself).
[[nodiscard]] std::vector<RuntimeInside> runtimes_within(
    state::ShipState& state, const std::string& folder_identity,
    const std::vector<std::pair<std::string, std::string>>& piers,
    const std::vector<std::uint32_t>& spared);

// The lock files that `clear_stale_locks` removes: the runtime's `.urb/lock`, or with it the
// pier's `.vere.lock` (before a roll, and before a start, which the runtime would refuse).
enum class StaleLocks { RuntimeLock, RuntimeAndVereLocks };

// Removes the lock files `seen` read as stale, each only while it still names what it named
// then (a lock written since belongs to a runtime that started meanwhile), and only when the
// pier is not taken: a lock taken from under a live runtime would let the next runtime open the
// pier beside it. False when the pier is taken; a removal that fails is passed over.
[[nodiscard]] bool clear_stale_locks(const PierOccupants& seen, StaleLocks which);

// The pier's own runtime copy (`<pier>/.run`, `.run.exe` on Windows) when it is there.
[[nodiscard]] std::optional<std::string> pier_runtime_copy(std::string_view pier_path);

}  // namespace zorvek::ships

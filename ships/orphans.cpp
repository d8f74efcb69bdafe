/*
 * Sorts what the pier's lock file holds into four cases. Three of them only print a line; the
 * fourth checks the process id against the pier's endable occupants before it ends that process
 * tree and then deletes the file. Every case meets at the bottom, where the record is reset, so no
 * outcome keeps a ship from loading.
 */
#include "ships/orphans.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/console.hpp"
#include "platform/kill_tree.hpp"
#include "ships/pier_lock.hpp"
#include "ships/pier_runtimes.hpp"

namespace zorvek::ships {

state::ShipInfo reap_orphan_on_load(state::ShipInfo record) {
  const LockFile lock = read_lock_file(record.pier_path);
  switch (lock.kind) {
    case LockFile::Kind::Missing:
      platform::write_stderr_line(
          fmt::format("[zorvek] No lock file found for {}, assuming clean shutdown", record.name));
      break;
    case LockFile::Kind::Unreadable:
      platform::write_stderr_line(
          fmt::format("[zorvek] Could not read lock file for {}: {}", record.name, lock.error));
      break;
    case LockFile::Kind::Invalid:
      platform::write_stderr_line(
          fmt::format("[zorvek] Invalid PID in lock file for {}", record.name));
      break;
    case LockFile::Kind::Pid:
      // Only a runtime of this pier that the program may end is ended: the id may by now belong
      // to anything else, another ship's runtime included.
      if (const auto seen = pier_occupants(record.pier_path, record.binary_path);
          std::ranges::find(seen.endable, lock.pid) != seen.endable.end()) {
        platform::write_stderr_line(
            fmt::format("[zorvek] Found orphaned process {} for pier {}, terminating...", lock.pid,
                        record.name));
        (void)platform::kill_process_tree(lock.pid);
        // With an error code `remove` does not throw when the file cannot be deleted, and the
        // record is still returned.
        std::error_code ec;
        std::filesystem::remove(lock_file_path(record.pier_path), ec);
      }
      // An id that is not among the endable ones arrives here with nothing printed and its lock
      // file left in place.
      break;
  }
  record.status = "stopped";
  record.pid.reset();
  return record;
}

}  // namespace zorvek::ships

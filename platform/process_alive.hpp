// Whether a process id belongs to a running process.
//
// Used with ids read from a pier's lock file, which anything may have written: an id of 0, or
// one that does not fit the platform's positive process ids, is simply not running.
#pragma once

#include <cstdint>

namespace zorvek::platform {

// True while a process with this id runs. An ended process that its parent has not reaped yet
// (a zombie) counts as ended. On Linux a process of another user, which we may not signal,
// still counts as running; on Windows a process that cannot be opened for a query does not.
[[nodiscard]] bool is_process_alive(std::uint32_t pid);

}  // namespace zorvek::platform

// A pier's lock file.
//
// A running runtime keeps its process id, in decimal, in the file `lock` of its pier's `.urb`
// folder, and removes it as it exits. The program never writes that file; it reads it to tell
// whether a pier's runtime still runs (the stop escalation polls this), and at start-up to find
// runtimes that outlived the previous run (ships/orphans.hpp). The file is in a folder the user
// owns and process ids are reused, so an id read from it alone never leads to a kill (see
// ships/pier_runtimes.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::ships {

// `<pier>/.urb/lock`.
[[nodiscard]] std::filesystem::path lock_file_path(std::string_view pier_path);

// A lock file's content as a process id: after Unicode white space is trimmed from both ends,
// an optional single "+" and one or more ASCII digits whose value fits 32 bits unsigned.
// Anything else (empty, a lone sign, a minus, other characters, a larger number) gives nothing.
[[nodiscard]] std::optional<std::uint32_t> parse_lock_pid(std::string_view content);

// What the pier's lock file holds: nothing there, a file that cannot be read (why), a content
// that is no process id, or a process id. A folder, a link, a pipe or a device at the path is
// not read and answers Unreadable at once, whenever it was put there.
struct LockFile {
  enum class Kind { Missing, Unreadable, Invalid, Pid } kind = Kind::Missing;
  std::string error;  // Unreadable: why
  std::uint32_t pid = 0;
};
[[nodiscard]] LockFile read_lock_file(std::string_view pier_path);
// The same of any lock file that holds a process id the way `.urb/lock` does.
[[nodiscard]] LockFile read_lock_file_at(const std::filesystem::path& path);

// The pier's lock files that name the process holding it: the runtime's `.urb/lock`, and the
// `.vere.lock` beside `.urb`.
[[nodiscard]] std::vector<std::filesystem::path> pier_lock_files(std::string_view pier_path);

// True when the pier's lock file names a process id and that process runs. A missing,
// unreadable or malformed lock file answers false.
[[nodiscard]] bool is_pier_process_alive(std::string_view pier_path);

// Whether the pier's lock file is there at all (the runtime removes it as it exits).
[[nodiscard]] bool lock_file_present(std::string_view pier_path);

}  // namespace zorvek::ships

// Facts about the running program itself.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// This program's own process id.
[[nodiscard]] std::uint32_t current_process_id();

// The full path of this program's executable file (where it lies now, also when it was started
// through a link or under another name).
[[nodiscard]] std::expected<std::filesystem::path, std::string> current_executable_path();

// Ends this program at once with `code`, once standard output and standard error are flushed
// (only those: another stream's lock may be held by a thread blocked reading it). Nothing more of
// it runs: no static destructor, exit handler or library clean-up, so threads still at work meet
// nothing destroyed and the end waits for none of them. (Windows' own end of a process stops the
// other threads where they stand and then runs the libraries' clean-up, which waits for ever on
// a lock that one of the stopped threads held.)
[[noreturn]] void end_process_now(int code);

}  // namespace zorvek::platform

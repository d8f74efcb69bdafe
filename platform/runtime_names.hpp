// What this build is and what the runtime's files are called on it: the one place that knows
// the system (linux, windows), the processor family and the ".exe" of Windows programs.
//
//   auto runtime = folder / platform::runtime_executable_name();   // "urbit" / "urbit.exe"
//   auto copy = pier / platform::pier_runtime_name();               // ".run" / ".run.exe"
#pragma once

#include <string>
#include <string_view>

namespace zorvek::platform {

// "linux" or "windows": the system this program was built for.
[[nodiscard]] std::string_view build_os();
// "x86_64", "aarch64" or "unknown": the processor family this program was built for.
[[nodiscard]] std::string_view build_arch();

// "" on Linux, ".exe" on Windows: what a program file's name ends in.
[[nodiscard]] std::string_view executable_suffix();
// `name` as a program file of this system ("fake-urbit" gives "fake-urbit.exe" on Windows).
[[nodiscard]] std::string executable_name(std::string_view name);

// "urbit" / "urbit.exe": the name under which the runtime is unpacked and started.
[[nodiscard]] std::string_view runtime_executable_name();
// ".run" / ".run.exe": the pier's own copy of its runtime.
[[nodiscard]] std::string_view pier_runtime_name();
// "linux-x86_64.tgz" / "windows-x86_64.tgz": the runtime's release archive for this system.
[[nodiscard]] std::string_view release_archive_name();

}  // namespace zorvek::platform

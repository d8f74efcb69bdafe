// Whether a newer runtime is out than the one a ship runs.
//
// The revision text is fetched from "{host}/vere/edge/last" (the host is the build's
// latest-version host): with PowerShell's WebClient on Windows, with the HTTP client elsewhere
// (`posix/` and `win32/` halves).
//
//   ship.next_rev = channels::latest_runtime_revision(info.rev);   // "3.3", or nothing
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvek::channels {

// The latest-runtime check: a newer revision, or nothing when the check fails in any way, names
// the running revision, or `rev` is empty (an unknown version is no reason to offer an update).
[[nodiscard]] std::optional<std::string> latest_runtime_revision(std::string_view rev);

// The comparison alone: the trimmed latest text when the part before its first "-" differs from
// that of `rev`; nothing for an empty text or the same revision.
[[nodiscard]] std::optional<std::string> newer_revision(std::string_view latest_text,
                                                        std::string_view rev);

// The host in use (the built-in one unless a test replaced it), and its replacement for the rest
// of the run; only tests call the setter.
[[nodiscard]] std::string latest_version_host();
void set_latest_version_host(std::optional<std::string> host);
[[nodiscard]] std::string latest_version_address();

// The PowerShell command text that prints the latest revision on Windows, the address written as
// a single-quoted string.
[[nodiscard]] std::string latest_version_command(std::string_view address);

}  // namespace zorvek::channels

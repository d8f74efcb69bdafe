// The click channel: the click script run against a pier with a Hoon thread, and what it prints.
//
// On Windows the script is `winclick.ps1`, run through PowerShell as
//   powershell.exe -NoProfile -ExecutionPolicy Bypass -Command "& '<script>' '<arg>' ..."
// with every outside text a single-quoted PowerShell string; elsewhere it is the click stand-in
// `zorvek-click`, a program of ours started directly from an argv array. Either way it takes
// "-kp", the pier path, the thread text (and for the versions "/sur/hood/hoon"), exits 0 with
// the thread's result printed as a noun, or non-zero with a description on standard error.
//
// The channel touches no shared state, emits nothing and logs nothing.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "channels/internal/click_run.hpp"
#include "state/app_handle.hpp"

namespace zorvek::channels {

// `text` as a single-quoted PowerShell string: PowerShell ends such a string at any of five
// characters (the apostrophe U+0027 and the typographic quotes U+2018, U+2019, U+201A, U+201B),
// so each of them is doubled and no text can end its string early.
[[nodiscard]] std::string powershell_single_quoted(std::string_view text);

// The PowerShell command text that calls `script` with exactly `args`: the call operator, then
// the script and each argument as single-quoted strings, one blank apart.
[[nodiscard]] std::string click_command_text(std::string_view script,
                                             const std::vector<std::string>& args);

// The script's file name on this platform: "winclick.ps1" on Windows, "zorvek-click" elsewhere.
[[nodiscard]] std::string_view click_script_name();

// The development resources folder, relative to the working folder: where a source checkout
// keeps the click files that the boots copy into a pier and the click script itself.
inline constexpr std::string_view kDevelopmentResourcesDir = "tools/click";

// The paths tried for the script, in order: the resources folder's "resources/{name}" (left
// out when there is no resources folder), "resources/{name}" and the development resources
// folder under the working folder, then "resources/{name}" in the executable's folder, its parent
// and its grandparent, as far as those exist (all three left out without an executable folder).
[[nodiscard]] std::vector<std::filesystem::path> click_search_paths(
    const std::filesystem::path& resources_dir, const std::filesystem::path& exe_dir);

// The first search path that exists, else "click binary '{name}' not found. Tried paths: [...]"
// with every tried path in double quotes (backslashes and quotes escaped), ", " between them.
[[nodiscard]] std::expected<std::filesystem::path, std::string> locate_click_script(
    const state::AppHandle& app);

// The command line that runs the script with exactly `args`: the script itself on POSIX,
// PowerShell with `click_command_text` on Windows.
[[nodiscard]] std::vector<std::string> click_argv(const std::filesystem::path& script,
                                                  const std::vector<std::string>& args);

// Runs the script once with `args` (standard input null, both outputs captured) and waits for
// it at most the call bound, then ends it. The error is the system's text when the script (or
// PowerShell) cannot be started, or the no-answer text of call_bound.hpp.
[[nodiscard]] std::expected<ClickRun, std::string> run_click(const std::filesystem::path& script,
                                                             const std::vector<std::string>& args);

}  // namespace zorvek::channels

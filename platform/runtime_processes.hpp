// Finding the Urbit runtime processes that serve a pier.
//
// A process is a runtime of a pier when
//   - its executable is the pier's own runtime copy (`<pier>/.run`, `.run.exe` on Windows) and
//     that copy is a regular file, however it was started (a copy that is a link leads to a file
//     other piers may run too, so it counts as the record's runtime does, below); or
//   - its executable is the ship record's runtime (`binaryPath`) and one of its arguments names
//     exactly this pier: `-c <pier>` of a key-file boot, or the `-c <name>` of a comet, which is
//     relative and resolved against the process's working folder.
// Paths are compared whole, after `.`, `..` and doubled or trailing separators are taken out, and
// on Windows without regard to letter case and to the kind of slash. So a lock file in
// `<root>/zod` never leads to the runtime of `<root>/elsewhere/zod`, nor the one in `<root>/bus`
// to that of `<root>/bus/inner`. This program's own process is never listed.
//
// The one rule serves the start-up reaping, stops and maintenance alike.
//
// Linux reads /proc (the executable, arguments and working folder as the kernel knows them, links
// resolved on both sides). Windows asks PowerShell (CIM `Win32_Process`) for every process's
// executable and command line with a fixed script that takes no input at all, and applies the
// rule here; Windows does not tell another process's working folder, so a relative argument
// names no pier there.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// The ids of the pier's runtime processes, in the order the system lists them. `runtime_path` is
// the record's `binaryPath`. The error is the system's text when the process table could not be
// read (Windows: PowerShell could not be started, or failed).
[[nodiscard]] std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path, std::string_view runtime_path);

// Force-kills every listed process with its descendants in one `kill_process_trees`, which
// pauses 800 ms once (also when none was listed) and waits for them to end. Fails only when the
// listing fails.
[[nodiscard]] std::expected<void, std::string> kill_runtime_processes(
    std::string_view pier_path, std::string_view runtime_path);

// What the system tells of one process.
struct ProcessFacts {
  std::uint32_t pid = 0;
  std::string executable;              // the full path of its program file
  std::vector<std::string> arguments;  // after the program's own name
  std::string working_dir;             // empty when the system does not tell
};

// How paths compare on a system.
struct PathRules {
  bool windows = false;  // case and slash kind do not count; `C:\` and `\\server\` are absolute
  std::string_view pier_copy_name;
};
[[nodiscard]] PathRules this_system_path_rules();

// Whether two paths name the same place by the rules above.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b, const PathRules& rules);

// The rule itself. `copy_link_target` is where the pier's copy leads when it is a link, and
// empty when it is a regular file (or not there): a process runs the file a link leads to, and
// that file is then the pier's only with an argument that names the pier.
[[nodiscard]] bool is_pier_runtime_process(const ProcessFacts& process, std::string_view pier_path,
                                           std::string_view runtime_path, const PathRules& rules,
                                           std::string_view copy_link_target = {});

// Every process the system lists, with what it tells of each (Linux: the executable, the
// arguments and the working folder from /proc, for processes of this user; Windows: the process
// query below, without working folders). This program's own process is not listed.
[[nodiscard]] std::expected<std::vector<ProcessFacts>, std::string> list_processes();

// What the system tells of one live process; nothing when it does not run or cannot be asked.
[[nodiscard]] std::optional<ProcessFacts> process_facts(std::uint32_t pid);

// The Windows query: a fixed PowerShell command line (the script sent base64 encoded as
// UTF-16LE), and the reading of its answer: a JSON list of processes followed by "end", so a
// PowerShell that exits 0 without running the script never reads as "no processes".
[[nodiscard]] std::vector<std::string> runtime_process_query();
[[nodiscard]] const std::string& runtime_process_query_script();
// The processes of the answer, each command line split by `split`; an error for anything else.
[[nodiscard]] std::expected<std::vector<ProcessFacts>, std::string> parse_process_query_answer(
    std::string_view output, std::vector<std::string> (*split)(std::string_view command_line));

}  // namespace zorvek::platform

// The process table as the system tells it, and how paths compare on each system.
//
// Which of these processes is a pier's runtime is the pier owner's question
// (ships/runtime_rule.hpp); this layer only reads what the system knows of each process, and
// reads the costly parts (working folder, arguments, parent) only of the processes a caller
// wants by their program file: on a desktop with a browser the table has thousands of entries,
// of which a handful run a runtime.
//
// Linux reads /proc (the executable, arguments, working folder and parent as the kernel knows
// them). Windows asks PowerShell (CIM `Win32_Process`) for every process's executable, command
// line and parent with a fixed script that takes no input at all; Windows does not tell another
// process's working folder.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// What the system tells of one process.
struct ProcessFacts {
  std::uint32_t pid = 0;
  std::string executable;              // the full path of its program file
  std::vector<std::string> arguments;  // after the program's own name
  std::string working_dir;             // empty when the system does not tell
  std::uint32_t parent = 0;            // the process that started it; 0 when unknown
};

// How paths compare on a system.
struct PathRules {
  bool windows = false;  // case and slash kind do not count; `C:\` and `\\server\` are absolute
  std::string_view pier_copy_name;  // a pier's own runtime copy: `.run`, `.run.exe`
  std::string_view runtime_name;    // the runtime beside the piers: `urbit`, `urbit.exe`
};
[[nodiscard]] PathRules this_system_path_rules();

// Whether two paths name the same place by the rules above.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b, const PathRules& rules);
// Whether a path is absolute by the rules above (a relative one only means something where the
// process that wrote it runs).
[[nodiscard]] bool is_absolute_path(std::string_view path, const PathRules& rules);
// `folder` and `name` joined with one separator.
[[nodiscard]] std::string joined_path(std::string_view folder, std::string_view name);

// Which processes a reading wants by their program file (the full path as the system tells it).
// An empty filter wants every process.
using ProgramFilter = std::function<bool(std::string_view executable)>;

// Every process the system lists, with what it tells of each (Linux: the executable, the
// arguments, the working folder and the parent from /proc, for processes of this user; Windows:
// the process query below, without working folders). This program's own process is not listed.
// With a filter, only the processes whose program file it wants are listed, and on Linux the
// rest of a process is read only for those.
[[nodiscard]] std::expected<std::vector<ProcessFacts>, std::string> list_processes(
    const ProgramFilter& wanted = {});

// The Windows query: a fixed PowerShell command line (the script sent base64 encoded as
// UTF-16LE), and the reading of its answer: a JSON list of processes followed by "end", so a
// PowerShell that exits 0 without running the script never reads as "no processes".
[[nodiscard]] std::vector<std::string> runtime_process_query();
[[nodiscard]] const std::string& runtime_process_query_script();
// The processes of the answer, each command line split by `split`; an error for anything else.
[[nodiscard]] std::expected<std::vector<ProcessFacts>, std::string> parse_process_query_answer(
    std::string_view output, std::vector<std::string> (*split)(std::string_view command_line));

}  // namespace zorvek::platform

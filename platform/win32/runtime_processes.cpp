/*
 * Lists the system's processes by running one external query and parsing its output. The parser
 * gets `split_command_line` as a callback, and the list then loses this process and whatever the
 * caller's filter rejects. A failure at any step returns its text instead of a partial list.
 */
#include "platform/runtime_processes.hpp"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "platform/current_process.hpp"
#include "platform/run_capture.hpp"
#include "platform/runtime_names.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

// The arguments as the started program itself reads them.
std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> arguments;
  // Given an empty string, CommandLineToArgvW returns the current program's path, which would pass
  // for the other process's argument.
  if (command_line.empty()) return arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(win32::to_wide(command_line).c_str(), &count);
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(win32::to_utf8(list[i]));
  // The array and its strings are one allocation, so this single call frees both, after the copies
  // are made.
  LocalFree(list);
  return arguments;
}

}  // namespace

PathRules this_system_path_rules() {
  return PathRules{true, pier_runtime_name(), runtime_executable_name()};
}

std::expected<std::vector<ProcessFacts>, std::string> list_processes(const ProgramFilter& wanted) {
  // One query tells everything of every process: the filter saves nothing here but the copies.
  auto run = run_capture(runtime_process_query());
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) {
    return std::unexpected("The process query failed with exit code " +
                           std::to_string(run->exit_code) + ": " + run->err);
  }
  auto processes = parse_process_query_answer(run->out, split_command_line);
  if (!processes) return std::unexpected(processes.error());
  const std::uint32_t self = current_process_id();
  std::erase_if(*processes, [&](const ProcessFacts& process) {
    // An empty filter keeps every process but this one, and the filter is not called for this one.
    return process.pid == self || (wanted && !wanted(process.executable));
  });
  return processes;
}

}  // namespace zorvek::platform

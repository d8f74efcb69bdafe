#include "platform/runtime_processes.hpp"

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/process_alive.hpp"
#include "platform/run_capture.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

// The arguments as the started program itself reads them.
std::vector<std::string> split_command_line(std::string_view command_line) {
  std::vector<std::string> arguments;
  if (command_line.empty()) return arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(win32::to_wide(command_line).c_str(), &count);
  if (list == nullptr) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(win32::to_utf8(list[i]));
  LocalFree(list);
  return arguments;
}

}  // namespace

PathRules this_system_path_rules() {
  return PathRules{true, ".run.exe"};
}

std::expected<std::vector<ProcessFacts>, std::string> list_processes() {
  auto run = run_capture(runtime_process_query());
  if (!run) return std::unexpected(run.error());
  if (run->exit_code != 0) {
    return std::unexpected("The process query failed with exit code " +
                           std::to_string(run->exit_code) + ": " + run->err);
  }
  auto processes = parse_process_query_answer(run->out, split_command_line);
  if (!processes) return std::unexpected(processes.error());
  const std::uint32_t self = current_process_id();
  std::erase_if(*processes, [self](const ProcessFacts& process) { return process.pid == self; });
  return processes;
}

std::optional<ProcessFacts> process_facts(std::uint32_t pid) {
  if (pid == 0 || !is_process_alive(pid)) return std::nullopt;
  auto processes = list_processes();
  if (!processes) return std::nullopt;
  for (auto& process : *processes) {
    if (process.pid == pid) return std::move(process);
  }
  return std::nullopt;
}

std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path, std::string_view runtime_path) {
  // A copy that is a link leads to a file other piers may run; where it leads is only known
  // here, before the rule is applied.
  namespace fs = std::filesystem;
  const fs::path copy = base::path_from_utf8(pier_path) / this_system_path_rules().pier_copy_name;
  std::string copy_link_target;
  const DWORD attributes = GetFileAttributesW(copy.wstring().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(copy, ec);
    // Where it leads unknown, the link itself stands for it: a process still needs an argument
    // naming the pier.
    copy_link_target = base::path_to_utf8(ec ? copy : target);
  }
  auto processes = list_processes();
  if (!processes) return std::unexpected(processes.error());
  const PathRules rules = this_system_path_rules();
  std::vector<std::uint32_t> ids;
  for (const auto& process : *processes) {
    if (is_pier_runtime_process(process, pier_path, runtime_path, rules, copy_link_target)) {
      ids.push_back(process.pid);
    }
  }
  return ids;
}

}  // namespace zorvek::platform

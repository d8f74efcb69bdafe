#include "platform/runtime_processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>
#include <system_error>

#include "platform/current_process.hpp"
#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"
#include "platform/runtime_names.hpp"

namespace zorvek::platform {

namespace {

// A /proc file of a process, or nothing once the process has ended: a read of an ended
// process's file fails (ESRCH), which a stream would throw from its buffer.
std::optional<std::string> read_proc_file(const std::string& path) {
  posix::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::nullopt;
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    auto got = posix::read_some(file.get(), buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return text;
    text.append(buffer.data(), *got);
  }
}

std::string link_target(const std::string& link) {
  std::array<char, 4096> buffer{};
  const ssize_t got = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (got <= 0 || static_cast<std::size_t>(got) == buffer.size()) return {};
  std::string target(buffer.data(), static_cast<std::size_t>(got));
  // A program file replaced on disk (a runtime update) reads "<path> (deleted)".
  if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
  return target;
}

}  // namespace

PathRules this_system_path_rules() {
  return PathRules{false, pier_runtime_name(), runtime_executable_name()};
}

namespace {

std::optional<std::uint32_t> pid_of(std::string_view name) {
  std::uint32_t pid = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (name.empty() || err != std::errc() || end != name.data() + name.size() || pid == 0) {
    return std::nullopt;
  }
  return pid;
}

// The parent id from /proc/<pid>/stat: the fourth field, after the command name in parentheses
// (which may itself hold spaces and parentheses).
std::uint32_t parent_from(const std::string& folder) {
  const auto stat = read_proc_file(folder + "/stat");
  if (!stat) return 0;
  const auto close = stat->rfind(')');
  if (close == std::string::npos || close + 4 > stat->size()) return 0;
  // ") S 1234 ..."
  const std::size_t at = stat->find(' ', close + 2);
  if (at == std::string::npos) return 0;
  std::uint32_t parent = 0;
  const char* first = stat->data() + at + 1;
  (void)std::from_chars(first, stat->data() + stat->size(), parent);
  return parent;
}

// What /proc tells of one process, when `wanted` wants its program file; nothing when that file
// cannot be read (another user's process hides it, or the process has ended). The program file
// is read first and alone: the rest costs three more reads a process.
std::optional<ProcessFacts> facts_from(const std::string& folder, std::uint32_t pid,
                                       const ProgramFilter& wanted) {
  ProcessFacts facts;
  facts.pid = pid;
  facts.executable = link_target(folder + "/exe");
  if (facts.executable.empty()) return std::nullopt;
  if (wanted && !wanted(facts.executable)) return std::nullopt;
  facts.working_dir = link_target(folder + "/cwd");
  // Arguments are NUL-separated, the program's own name first.
  const auto read = read_proc_file(folder + "/cmdline");
  if (!read) return std::nullopt;
  const std::string& command_line = *read;
  std::size_t at = command_line.find('\0');
  while (at != std::string::npos && at + 1 < command_line.size()) {
    const std::size_t next = command_line.find('\0', at + 1);
    facts.arguments.push_back(command_line.substr(at + 1, next - at - 1));
    at = next;
  }
  facts.parent = parent_from(folder);
  return facts;
}

}  // namespace

std::expected<std::vector<ProcessFacts>, std::string> list_processes(const ProgramFilter& wanted) {
  const std::uint32_t self = current_process_id();
  // The names of /proc are read by hand: a directory_iterator makes a path and a status of
  // every entry, which costs as much as the program file's read.
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return std::unexpected(os_error_text(static_cast<long>(errno)));
  std::vector<ProcessFacts> processes;
  std::string folder = "/proc/";
  while (const dirent* entry = ::readdir(proc)) {
    const auto pid = pid_of(entry->d_name);
    if (!pid || *pid == self) continue;
    folder.resize(6);
    folder += entry->d_name;
    if (auto facts = facts_from(folder, *pid, wanted)) processes.push_back(std::move(*facts));
  }
  ::closedir(proc);
  return processes;
}

}  // namespace zorvek::platform

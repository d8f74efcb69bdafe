#include "platform/runtime_processes.hpp"

#include <fcntl.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/current_process.hpp"
#include "platform/os_error.hpp"
#include "platform/posix/fd.hpp"
#include "platform/process_alive.hpp"

namespace zorvek::platform {

namespace {

// A /proc file of a process, or nothing once the process has ended: a read of an ended
// process's file fails (ESRCH), which a stream would throw from its buffer.
std::optional<std::string> read_proc_file(const std::filesystem::path& path) {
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

// The place a path leads to, links resolved, as /proc spells a process's executable and working
// folder; a path that does not (or no longer) exist is kept as written.
std::string resolved(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.string() : canonical.string();
}

std::string link_target(const std::filesystem::path& link) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(link, ec).string();
  if (ec) return {};
  // A program file replaced on disk (a runtime update) reads "<path> (deleted)".
  if (target.ends_with(" (deleted)")) target.resize(target.size() - 10);
  return target;
}

}  // namespace

PathRules this_system_path_rules() {
  return PathRules{false, ".run"};
}

namespace {

std::optional<std::uint32_t> pid_of(const std::string& name) {
  std::uint32_t pid = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (err != std::errc() || end != name.data() + name.size() || pid == 0) return std::nullopt;
  return pid;
}

// What /proc tells of one process; nothing when its program file cannot be read (another user's
// process hides it, or the process has ended).
std::optional<ProcessFacts> facts_from(const std::filesystem::path& folder, std::uint32_t pid) {
  ProcessFacts facts;
  facts.pid = pid;
  facts.executable = link_target(folder / "exe");
  if (facts.executable.empty()) return std::nullopt;
  facts.working_dir = link_target(folder / "cwd");
  // Arguments are NUL-separated, the program's own name first.
  const auto read = read_proc_file(folder / "cmdline");
  if (!read) return std::nullopt;
  const std::string& command_line = *read;
  std::size_t at = command_line.find('\0');
  while (at != std::string::npos && at + 1 < command_line.size()) {
    const std::size_t next = command_line.find('\0', at + 1);
    facts.arguments.push_back(command_line.substr(at + 1, next - at - 1));
    at = next;
  }
  return facts;
}

}  // namespace

std::expected<std::vector<ProcessFacts>, std::string> list_processes() {
  const std::uint32_t self = current_process_id();
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::vector<ProcessFacts> processes;
  for (const auto& entry : it) {
    const auto pid = pid_of(entry.path().filename().string());
    if (!pid || *pid == self) continue;
    if (auto facts = facts_from(entry.path(), *pid)) processes.push_back(std::move(*facts));
  }
  return processes;
}

std::optional<ProcessFacts> process_facts(std::uint32_t pid) {
  if (!is_process_alive(pid)) return std::nullopt;
  auto facts = facts_from(std::filesystem::path("/proc") / std::to_string(pid), pid);
  // The id may have ended, or been taken by another process, while /proc was read.
  if (!facts || !is_process_alive(pid)) return std::nullopt;
  return facts;
}

std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path, std::string_view runtime_path) {
  const PathRules rules = this_system_path_rules();
  const std::string pier = resolved(std::string(pier_path));
  const std::string runtime =
      runtime_path.empty() ? std::string() : resolved(std::string(runtime_path));
  const std::filesystem::path pier_copy = std::filesystem::path(pier) / rules.pier_copy_name;
  // The kernel names the file a link leads to as the executable, never the link.
  std::error_code link_ec;
  const std::string copy_link_target =
      std::filesystem::is_symlink(std::filesystem::symlink_status(pier_copy, link_ec))
          ? resolved(pier_copy)
          : std::string();
  auto processes = list_processes();
  if (!processes) return std::unexpected(processes.error());
  std::vector<std::uint32_t> ids;
  for (auto& facts : *processes) {
    if (!same_path(facts.executable, pier_copy.string(), rules) &&
        !same_path(facts.executable, copy_link_target, rules) &&
        !same_path(facts.executable, runtime, rules)) {
      continue;
    }
    for (auto& argument : facts.arguments) {
      // Spelled the way the pier is: through the process's folder, links resolved.
      if (argument.empty()) continue;
      const std::filesystem::path as_path(argument);
      argument = resolved(as_path.is_absolute() || facts.working_dir.empty()
                              ? as_path
                              : std::filesystem::path(facts.working_dir) / as_path);
    }
    if (is_pier_runtime_process(facts, pier, runtime, rules, copy_link_target)) {
      ids.push_back(facts.pid);
    }
  }
  return ids;
}

}  // namespace zorvek::platform

#include "platform/runtime_processes.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/current_process.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

std::expected<std::vector<std::uint32_t>, std::string> list_runtime_processes(
    std::string_view pier_path, std::string_view runtime_path) {
  const PathRules rules = this_system_path_rules();
  const std::string pier = resolved(std::string(pier_path));
  const std::string runtime =
      runtime_path.empty() ? std::string() : resolved(std::string(runtime_path));
  const std::string pier_copy = resolved(std::filesystem::path(pier) / rules.pier_copy_name);
  const std::uint32_t self = current_process_id();
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::vector<std::uint32_t> ids;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    std::uint32_t pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size() || pid == self) continue;

    // Another user's process hides its executable: it is none of ours to end.
    ProcessFacts facts;
    facts.pid = pid;
    facts.executable = link_target(entry.path() / "exe");
    if (facts.executable.empty()) continue;
    if (!same_path(facts.executable, pier_copy, rules) &&
        !same_path(facts.executable, runtime, rules)) {
      continue;
    }
    facts.working_dir = link_target(entry.path() / "cwd");
    // Arguments are NUL-separated, the program's own name first.
    const std::string command_line = read_file(entry.path() / "cmdline");
    std::size_t at = command_line.find('\0');
    while (at != std::string::npos && at + 1 < command_line.size()) {
      const std::size_t next = command_line.find('\0', at + 1);
      std::string argument = command_line.substr(at + 1, next - at - 1);
      // Spelled the way the pier is: through the process's folder, links resolved.
      if (!argument.empty()) {
        const std::filesystem::path as_path(argument);
        argument = resolved(as_path.is_absolute() || facts.working_dir.empty()
                                ? as_path
                                : std::filesystem::path(facts.working_dir) / as_path);
      }
      facts.arguments.push_back(std::move(argument));
      at = next;
    }
    // The pier's copy may itself be a link; the kernel names the file it leads to.
    if (same_path(facts.executable, pier_copy, rules) ||
        is_pier_runtime_process(facts, pier, runtime, rules)) {
      ids.push_back(pid);
    }
  }
  return ids;
}

}  // namespace zorvek::platform

#include "platform/kill_tree.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/internal/ended_wait.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

// Parent id from /proc/<pid>/stat (the fourth field, after the parenthesised command name).
std::optional<pid_t> parent_of(const std::string& pid_text) {
  std::ifstream file("/proc/" + pid_text + "/stat");
  if (!file) return std::nullopt;
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string stat = buffer.str();
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  long ppid = 0;
  if (!(rest >> state >> ppid)) return std::nullopt;
  return static_cast<pid_t>(ppid);
}

// Every process whose chain of parents reaches a member of `tree`, added to `tree`.
std::expected<bool, std::string> add_descendants(std::set<pid_t>& tree) {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc", ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::vector<std::pair<pid_t, pid_t>> links;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    pid_t pid = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || end != name.data() + name.size()) continue;
    if (auto parent = parent_of(name)) links.emplace_back(pid, *parent);
  }
  bool grew = false;
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [pid, parent] : links) {
      if (tree.contains(parent) && !tree.contains(pid)) {
        tree.insert(pid);
        changed = grew = true;
      }
    }
  }
  return grew;
}

}  // namespace

std::expected<void, std::string> kill_process_trees(std::span<const std::uint32_t> pids) {
  // 0 and ids above INT_MAX would reach kill() as "our process group" or a negative group id;
  // our own id would stop this very program before it could kill anything.
  std::set<pid_t> tree;
  std::optional<std::uint32_t> first;
  for (std::uint32_t pid : pids) {
    const bool killable = pid != 0 && pid <= static_cast<std::uint32_t>(INT_MAX) &&
                          static_cast<pid_t>(pid) != ::getpid();
    if (!killable) continue;
    if (!first) first = pid;
    tree.insert(static_cast<pid_t>(pid));
  }
  std::expected<void, std::string> result;
  // Stop the trees before killing them, so that no member can start a new child, or lose its
  // parent link to a reparenting, between a scan of /proc and the kills. One scan a round serves
  // every tree at once.
  for (pid_t member : tree) ::kill(member, SIGSTOP);
  while (!tree.empty()) {
    auto grew = add_descendants(tree);
    if (!grew) {
      // Never leave a stopped process behind: what is known of the trees still goes.
      result = std::unexpected(fmt::format("Failed to kill process {}: {}", *first, grew.error()));
      break;
    }
    if (!*grew) break;
    for (pid_t member : tree) ::kill(member, SIGSTOP);
  }
  std::vector<std::uint32_t> killed;
  for (pid_t member : tree) {
    if (::kill(member, SIGKILL) == 0) killed.push_back(static_cast<std::uint32_t>(member));
  }
  internal::pause_then_wait_until_ended(killed);
  return result;
}

}  // namespace zorvek::platform

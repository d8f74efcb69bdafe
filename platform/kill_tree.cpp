#include "platform/kill_tree.hpp"

#include <algorithm>
#include <chrono>

#include "platform/clock.hpp"
#include "platform/internal/ended_wait.hpp"
#include "platform/process_alive.hpp"

namespace zorvek::platform {

namespace {

// Far below the 32767 characters of a Windows command line, so that the quoting of the program's
// path and any growth of the fixed part never bring a run near it.
constexpr std::size_t kTaskkillLineBudget = 16000;

std::size_t line_length(const std::vector<std::string>& argv) {
  std::size_t length = 0;
  for (const auto& argument : argv) length += argument.size() + 1;
  return length;
}

}  // namespace

std::vector<std::string> taskkill_arguments(std::uint32_t pid) {
  return taskkill_arguments(std::span<const std::uint32_t>(&pid, 1));
}

std::vector<std::string> taskkill_arguments(std::span<const std::uint32_t> pids) {
  std::vector<std::string> argv{"taskkill", "/F", "/T"};
  for (std::uint32_t pid : pids) {
    argv.emplace_back("/PID");
    argv.push_back(std::to_string(pid));
  }
  return argv;
}

namespace internal {

std::vector<std::vector<std::string>> taskkill_runs(std::span<const std::uint32_t> pids) {
  std::vector<std::vector<std::string>> runs;
  std::size_t begin = 0;
  while (begin < pids.size()) {
    std::size_t end = begin;
    std::size_t length = line_length(taskkill_arguments(pids.subspan(0, 0)));
    while (end < pids.size()) {
      // "/PID", the id and the blank after each.
      const std::size_t more = 5 + std::to_string(pids[end]).size() + 1;
      if (end > begin && length + more > kTaskkillLineBudget) break;
      length += more;
      ++end;
    }
    runs.push_back(taskkill_arguments(pids.subspan(begin, end - begin)));
    begin = end;
  }
  return runs;
}

void pause_then_wait_until_ended(std::span<const std::uint32_t> pids) {
  sleep_for(std::chrono::milliseconds(800));
  const auto until = steady_now() + std::chrono::seconds(5);
  std::vector<std::uint32_t> running(pids.begin(), pids.end());
  for (;;) {
    std::erase_if(running, [](std::uint32_t pid) { return !is_process_alive(pid); });
    if (running.empty() || steady_now() >= until) return;
    sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace internal

std::expected<void, std::string> kill_process_tree(std::uint32_t pid) {
  return kill_process_trees(std::span<const std::uint32_t>(&pid, 1));
}

}  // namespace zorvek::platform

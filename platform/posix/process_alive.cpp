#include "platform/process_alive.hpp"

#include <signal.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>

namespace zorvek::platform {

namespace {

// The state letter of /proc/<pid>/stat: the field after the command name, which is in
// parentheses and may itself hold blanks and parentheses, hence the last ')'.
char proc_state(std::uint32_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  if (!file) return '?';
  std::stringstream text;
  text << file.rdbuf();
  const std::string stat = text.str();
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

}  // namespace

bool is_process_alive(std::uint32_t pid) {
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  const char state = proc_state(pid);
  if (state == 'Z' || state == 'X') return false;
  // '?': the process exists for kill() but /proc could not be read (it may have ended in
  // between, or /proc is hidden); the signal test decides.
  if (state == '?') return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  return true;
}

}  // namespace zorvek::platform

/*
 * Tells from its exit code whether a process is still running; id 0 and processes that cannot be
 * opened count as not alive.
 */
#include "platform/process_alive.hpp"

#include <windows.h>

namespace zorvek::platform {

bool is_process_alive(std::uint32_t pid) {
  if (pid == 0) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace zorvek::platform

/*
 * Gives the process its own id and executable path, and a way to end at once.
 */
#include "platform/current_process.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/os_error.hpp"

namespace zorvek::platform {

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(getpid());
}

std::expected<std::filesystem::path, std::string> current_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return path;
}

// _Exit runs no atexit handlers or static destructors and need not flush stdio, so both streams
// are flushed by hand first.
void end_process_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace zorvek::platform

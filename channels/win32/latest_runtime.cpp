/*
 * Gets the latest-version text by running the command from latest_version_command in PowerShell
 * under run_bounded; a failed run or a nonzero exit code gives nothing.
 */
#include "channels/latest_runtime.hpp"

#include "channels/internal/bounded_run.hpp"
#include "channels/internal/latest_text.hpp"

namespace zorvek::channels::internal {

std::optional<std::string> fetch_latest_version_text(const std::string& address) {
  auto run = run_bounded({"powershell.exe", "-NoProfile", "-NonInteractive", "-Command",
                          latest_version_command(address)});
  if (!run || run->exit_code != 0) return std::nullopt;
  return std::move(run->out);
}

}  // namespace zorvek::channels::internal

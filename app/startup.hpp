// Start-up: everything done before the first page command can arrive.
//
//   int main() { GtkShell shell; return zorvek::app::run_app(shell); }
//
// `run_app` resolves the data folder and holds the single-instance lock; then, on a thread of its
// own, it copies legacy files, builds `ShipState` from the ships file (ending runtimes an earlier
// run left behind) and loads the schedules, while the shell builds its context on an 8 MiB
// thread and takes the main thread to open its window. The shell calls `setup_app` once the
// state has arrived, before it serves any command.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "app/shell.hpp"
#include "state/app_handle.hpp"

namespace zorvek::app {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr std::chrono::seconds kHousekeepingPeriod{21'600};
inline constexpr int kContextFailedExitCode = 101;

struct AppOptions {
  // Replaces the roaming application-data folder as the base of the data folder. Only test
  // hosts set it; the program itself always uses the system's folder.
  std::optional<std::filesystem::path> data_base;
  // How long to wait for the instance lock while another instance still holds it. A relaunch
  // starts the new instance before the old one has ended, so it waits for the old one to go.
  std::chrono::milliseconds instance_lock_wait{0};
};

// Set in the environment of the instance that a relaunch starts.
inline constexpr const char* kRelaunchVariable = "ZORVEK_RELAUNCH";

// The options of this start: an instance started by a relaunch waits up to 10 s for the old
// instance to let go of the lock.
[[nodiscard]] AppOptions start_options();

int run_app(Shell& shell, const AppOptions& options);

// Copies each legacy ships or schedules file whose counterpart in `data_folder` is missing,
// "pelnik" before "dunsail". Never fails; each failure is printed and the next row follows.
void migrate_legacy_data(const std::filesystem::path& base,
                         const std::filesystem::path& data_folder);

// The setup hook: the scheduler and the housekeeping thread, whose first pass (sizes, log
// pruning) runs at once, beside the window, and then every 21,600 s.
void setup_app(const state::AppHandle& app);

// Body of the housekeeping thread: every 21,600 s, sizes and log pruning. Never returns.
[[noreturn]] void run_housekeeping(state::AppHandle app);

}  // namespace zorvek::app

#include "app/startup.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <system_error>

#include "base/path_text.hpp"
#include "base/stable_hash.hpp"
#include "maintenance/scheduler.hpp"
#include "platform/app_folders.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/file_status.hpp"
#include "platform/instance_lock.hpp"
#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "ships/key_file.hpp"
#include "ships/leftovers.hpp"
#include "ships/orphans.hpp"
#include "ships/pier_size.hpp"
#include "ships/ship_logs.hpp"
#include "state/schedules_file.hpp"
#include "state/ship_state.hpp"

namespace zorvek::app {

namespace {

struct LegacyRow {
  const char* folder;
  const char* file;
  const char* replaces;
};

constexpr LegacyRow kLegacyRows[] = {
    {"pelnik", "pelnik_ships.json", "zorvek_ships.json"},
    {"pelnik", "pelnik_schedules.json", "zorvek_schedules.json"},
    {"dunsail", "dunsail_ships.json", "zorvek_ships.json"},
    {"dunsail", "dunsail_schedules.json", "zorvek_schedules.json"},
};

// One instance per data folder: for the real program that is one per user, while test hosts
// with folders of their own can run side by side.
std::string instance_key(const std::filesystem::path& data_folder) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(data_folder, ec);
  return base::hex16(base::stable_hash(base::path_to_utf8(ec ? data_folder : absolute)));
}

[[noreturn]] void fatal(const std::string& line) {
  platform::write_stderr_line(line);
  std::exit(kContextFailedExitCode);
}

// Everything start-up does to the data folder before a page command may be served: stale
// temporaries, the legacy copies, the ships file with its orphaned runtimes ended, the
// schedules. Only one instance runs per data folder, so a temporary of another process is a
// leftover.
std::shared_ptr<state::ShipState> load_state(const std::filesystem::path& base,
                                             const std::filesystem::path& data_folder) {
  platform::remove_stale_temporaries(data_folder);
  migrate_legacy_data(base, data_folder);
  auto state = state::load_ship_state(data_folder, ships::reap_orphan_on_load);
  // With the orphans reaped, what ended runs left behind goes: key copies, half-written runtimes.
  ships::remove_leftovers_of_ended_runs(*state);
  if (auto loaded = state::load_schedules(*state); !loaded) {
    platform::write_stderr_line(
        fmt::format("[zorvek] Failed to load memory schedules: {}", loaded.error()));
  }
  return state;
}

// `load_state` on a thread of its own; on this thread when no thread can be started.
Shell::PendingState load_beside(const std::filesystem::path& base,
                                const std::filesystem::path& data_folder) {
  try {
    return std::async(std::launch::async, load_state, base, data_folder).share();
  } catch (const std::system_error&) {
    std::promise<std::shared_ptr<state::ShipState>> loaded;
    loaded.set_value(load_state(base, data_folder));
    return loaded.get_future().share();
  }
}

// The loading is let finish before the program ends, so that no legacy copy is cut off halfway.
int context_failed(const Shell::PendingState& state) {
  state.wait();
  return kContextFailedExitCode;
}

}  // namespace

void migrate_legacy_data(const std::filesystem::path& base,
                         const std::filesystem::path& data_folder) {
  for (const auto& row : kLegacyRows) {
    const auto legacy = base / row.folder / row.file;
    const auto target = data_folder / row.replaces;
    if (!platform::metadata_readable(legacy) || platform::metadata_readable(target)) continue;
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
      platform::write_stderr_line(
          fmt::format("[zorvek] Failed to create data directory for migration: {}",
                      platform::os_error_text(ec)));
      continue;
    }
    std::filesystem::copy_file(legacy, target, ec);
    if (ec) {
      platform::write_stderr_line(fmt::format(
          "[zorvek] Failed to migrate legacy data from {} to {}: {}", base::path_to_utf8(legacy),
          base::path_to_utf8(target), platform::os_error_text(ec)));
    }
  }
}

namespace {

// The setup hook's own pass over sizes and logs. It runs on the housekeeping thread before that
// thread's first pause, so the window and its first page never wait for the piers to be
// measured; the sizes reach the page through their events and the ships file as ever.
void refresh_at_startup(const state::AppHandle& app) {
  state::ShipState& state = app.state();
  if (auto sized = ships::refresh_all_ship_sizes(app, state); !sized) {
    platform::write_stderr_line(
        fmt::format("[zorvek] Failed to refresh ship sizes at startup: {}", sized.error()));
  }
  if (auto pruned = ships::prune_ship_logs(state.data_dir); !pruned) {
    platform::write_stderr_line(
        fmt::format("[zorvek] Failed to prune ship log files at startup: {}", pruned.error()));
  }
}

}  // namespace

void setup_app(const state::AppHandle& app) {
  if (auto started =
          platform::start_detached("scheduler", [app] { maintenance::run_scheduler_loop(app); });
      !started) {
    fatal(fmt::format("[zorvek] Failed to start the maintenance scheduler thread: {}",
                      started.error()));
  }
  if (auto started = platform::start_detached("housekeeping",
                                              [app] {
                                                refresh_at_startup(app);
                                                run_housekeeping(app);
                                              });
      !started) {
    fatal(fmt::format("[zorvek] Failed to start the housekeeping thread: {}", started.error()));
  }
}

void run_housekeeping(state::AppHandle app) {
  for (;;) {
    platform::sleep_for(kHousekeepingPeriod);
    state::ShipState& state = app.state();
    if (auto sized = ships::refresh_all_ship_sizes(app, state); !sized) {
      platform::write_stderr_line(
          fmt::format("[zorvek] Failed periodic ship size refresh: {}", sized.error()));
    }
    if (auto pruned = ships::prune_ship_logs(state.data_dir); !pruned) {
      platform::write_stderr_line(
          fmt::format("[zorvek] Failed periodic ship log pruning: {}", pruned.error()));
    }
  }
}

int run_app(Shell& shell) {
  return run_app(shell, AppOptions{});
}

AppOptions start_options() {
  AppOptions options;
  if (std::getenv(kRelaunchVariable) != nullptr) {
    options.instance_lock_wait = std::chrono::seconds(10);
  }
  return options;
}

int run_app(Shell& shell, const AppOptions& options) {
  std::filesystem::path base = options.data_base.value_or(
      platform::roaming_app_data_dir().value_or(std::filesystem::path(".")));
  const auto data_folder = base / "zorvek";

  // Where the system offers no private place for the lock, the data folder is one that only
  // this user owns and that a second instance of the same user finds as well.
  auto lock = platform::acquire_instance_lock(instance_key(data_folder), data_folder);
  const auto give_up = platform::steady_now() + options.instance_lock_wait;
  while (lock && !*lock && platform::steady_now() < give_up) {
    platform::sleep_for(std::chrono::milliseconds(100));
    lock = platform::acquire_instance_lock(instance_key(data_folder), data_folder);
  }
  if (!lock) {
    platform::write_stderr_line(
        fmt::format("[zorvek] Could not check for another running instance: {}", lock.error()));
  } else if (!*lock) {
    platform::write_stderr_line(
        "[zorvek] Zorvek is already running for this user; this instance ends.");
    return 0;
  }

  // The ship state is loaded beside the window's start. The shell serves no page command
  // before it is ready, so no call can reach a ship whose orphaned runtime is still being ended.
  Shell::PendingState state = load_beside(base, data_folder);

  try {
    auto built = platform::run_with_stack(kContextStackBytes, [&shell] { shell.build_context(); });
    if (!built) {
      platform::write_stderr_line(
          fmt::format("[zorvek] unable to create thread with 8MiB stack: {}", built.error()));
      return context_failed(state);
    }
  } catch (const std::exception& e) {
    platform::write_stderr_line(fmt::format(
        "[zorvek] Building the application context failed during creation: {}", e.what()));
    return context_failed(state);
  } catch (...) {
    platform::write_stderr_line("[zorvek] Building the application context failed during creation");
    return context_failed(state);
  }

  const int code =
      shell.run_loading(std::move(state), [](const state::AppHandle& app) { setup_app(app); });
  // The program ends without stopping its ships; a ship still booting from a key file has read
  // its key long ago, and the copy must not outlive the program.
  ships::remove_key_copies();
  return code;
}

}  // namespace zorvek::app

/*
 * Turns a launch plan into a running, registered ship, and holds the small rules for loom sizes,
 * names and command lines that feed such a plan. The launch goes in a fixed order: spawn, record,
 * save, stdin channel, three threads, running entry. Each lock lives in its own block and is
 * released before the next step. A failed spawn returns before any state is touched; a thread that
 * cannot start leads to the undo step, which kills the process and marks the record stopped.
 */
#include "ships/launch.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/channel.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"
#include "ships/output_watchers.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/pier_size.hpp"
#include "ships/running_ships.hpp"
#include "ships/stdin_feeder.hpp"
#include "state/schedule_commands.hpp"

namespace zorvek::ships {

namespace {

// Adds the default maintenance schedules of the pier; a failure is only told.
void seed_schedules(const state::AppHandle& app, state::ShipState& state,
                    const std::string& pier_path) {
  const auto seeded = state::seed_default_schedules(app, state, pier_path);
  if (!seeded) {
    platform::write_stderr(
        fmt::format("[zorvek] Failed to seed default maintenance schedules for {}: {}\n", pier_path,
                    seeded.error()));
  }
}

// Takes back a start whose process runs but whose threads could not all be started: without its
// watchers nobody would ever read the runtime's output or mark it stopped.
void undo_start(state::ShipState& state, const std::string& pier_path,
                const std::shared_ptr<platform::Child>& child) {
  (void)kill_child_process(child);
  drop_stdin_channels(state, pier_path);
  {
    // The block ends the lock before the save below, which is called without it here as in the
    // launch.
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) {
      ship->status = state::kStatusStopped;
      ship->pid.reset();
    }
  }
  state::save_ships_or_report(state);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> validate_loom_size(
    const std::optional<std::string>& loom_size) {
  // Two layers of result: the outer one says whether the input was acceptable, the inner nullopt
  // says that no loom option is to be passed.
  if (!loom_size) return std::nullopt;
  const std::string_view trimmed = base::trim(*loom_size);
  if (trimmed.empty() || trimmed == "none") return std::nullopt;
  // Compared as text and not as a number, so "033" and "+33" are refused although both would parse
  // as 33.
  for (std::string_view accepted : {"30", "31", "32", "33", "34"}) {
    if (trimmed == accepted) return std::string(trimmed);
  }
  return std::unexpected(fmt::format("Invalid loom size: {}", trimmed));
}

// Takes the size as `validate_loom_size` returned it and does not check it again.
void push_loom_args(std::vector<std::string>& args, const std::optional<std::string>& loom_size) {
  if (!loom_size) return;
  args.push_back("--loom");
  args.push_back(*loom_size);
}

std::string join_pier_path(std::string_view pier_folder, std::string_view ship_name) {
  std::string path(pier_folder);
  // Both separators count on every platform, so "C:\Ships\" gets nothing added even where "/" is
  // the native one.
  if (!path.ends_with('/') && !path.ends_with('\\')) {
    // The cast is needed because the preferred separator is a wide character on Windows.
    path.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
  }
  path.append(ship_name);
  return path;
}

// The set of refused characters is given with its length, 3, because it contains a NUL, at which a
// plain C string would end and leave that character unchecked.
std::expected<void, std::string> check_ship_name(std::string_view ship_name) {
  // Anything else would put the pier outside the chosen folder, or make the folder itself the
  // pier.
  if (ship_name.empty() || ship_name == "." || ship_name == ".." ||
      ship_name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid ship name: {}", ship_name));
  }
  return {};
}

// With loom "32" the result is {copy, "--loom", "32", "-t"} when the pier has its own runtime,
// else {runtime, "--loom", "32", "-t", pier_path}. Without a loom the two middle entries are
// absent.
std::vector<std::string> existing_pier_argv(const std::string& pier_path,
                                            const std::string& runtime,
                                            const std::optional<std::string>& loom) {
  std::vector<std::string> argv;
  if (const auto copy = pier_runtime_copy(pier_path)) {
    // The pier's own runtime works on the folder it lies in.
    argv = {*copy};
    push_loom_args(argv, loom);
    argv.push_back("-t");
    return argv;
  }
  argv = {runtime};
  push_loom_args(argv, loom);
  argv.push_back("-t");
  argv.push_back(pier_path);
  return argv;
}

std::expected<std::uint32_t, std::string> launch_ship(const LaunchPlan& plan,
                                                      const state::AppHandle& app,
                                                      state::ShipState& state) {
  const std::string& pier_path = plan.pier_path;
  platform::SpawnOptions options;
  options.argv = plan.argv;
  options.working_dir = plan.working_dir;
  options.stdin_kind = platform::StdioKind::Piped;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  options.no_console_window = plan.no_console_window;
  auto spawned = platform::spawn(options);
  if (!spawned) return std::unexpected(fmt::format("Failed to launch urbit: {}", spawned.error()));
  // Shared from here on, so that the undo step can use the same child that is later moved into the
  // running list.
  std::shared_ptr<platform::Child> child = std::move(*spawned);
  const std::uint32_t pid = child->id();
  // The pipe ends are taken out of the child now, so that each thread can own its end alone, apart
  // from the child's lifetime.
  auto runtime_in = child->take_stdin();
  auto runtime_out = child->take_stdout();
  auto runtime_err = child->take_stderr();

  // Remembered beyond the lock, because the seeding further down depends on whether the record is
  // new.
  bool appended = false;
  {
    auto ships = state.ship_records.lock();
    state::ShipInfo* ship = plan.always_append ? nullptr : state::find_ship(*ships, pier_path);
    if (!ship) {
      state::ShipInfo fresh;
      fresh.name = plan.ship_name;
      fresh.pier_path = pier_path;
      fresh.binary_path = plan.binary_path;
      ships->push_back(std::move(fresh));
      // `fresh` has been moved from, so the fields below must be set on the stored element. The
      // pointer is used only while the lock is held.
      ship = &ships->back();
      appended = true;
    }
    // The address and ports belong to an earlier run of this pier and would mislead while the new
    // process is booting.
    ship->url.clear();
    ship->status = state::kStatusBooting;
    ship->pid = pid;
    ship->loopback_port.reset();
    ship->conn_port.reset();
    ship->loom_size = plan.loom_size;
  }
  state::save_ships_or_report(state);
  if (plan.refresh_size) (void)refresh_ship_size(pier_path, app, state);
  if (plan.seed == LaunchPlan::Seed::Always ||
      (plan.seed == LaunchPlan::Seed::IfAppended && appended)) {
    seed_schedules(app, state, pier_path);
  }

  // The sender is registered under the pier path before the feeder thread starts; the receiver
  // goes to that thread.
  auto [sender, receiver] = base::make_channel<std::string>();
  {
    auto channels = state.stdin_channels.lock();
    channels->push_back({pier_path, std::move(sender)});
  }

  // Each thread body owns what it is given; one that never runs drops it with its closure.
  struct FeederEnds {
    base::Receiver<std::string> queue;
    std::unique_ptr<platform::PipeWriter> in;
  };
  // Unique pointers cannot be copied, so they sit behind shared ones and the closures stay
  // copyable. Each body moves its ends out, so it can do its work only once.
  auto feeder =
      std::make_shared<FeederEnds>(FeederEnds{std::move(receiver), std::move(runtime_in)});
  auto out = std::make_shared<std::unique_ptr<platform::PipeReader>>(std::move(runtime_out));
  auto err = std::make_shared<std::unique_ptr<platform::PipeReader>>(std::move(runtime_err));
  std::expected<void, std::string> threads = platform::start_detached("stdin feeder", [feeder] {
    write_ship_stdin(std::move(feeder->queue), std::move(feeder->in));
  });
  // Each further thread is tried only if the one before it started, so `threads` keeps the first
  // error for the message below.
  if (threads) {
    threads = platform::start_detached(
        "stdout watcher", [app, pier_path, out, pid, refresh = plan.refresh_size] {
          watch_ship_stdout(app, pier_path, std::move(*out), refresh, pid);
        });
  }
  if (threads) {
    threads = platform::start_detached("stderr watcher", [app, pier_path, err] {
      watch_ship_stderr(app, pier_path, std::move(*err));
    });
  }
  if (!threads) {
    // The child is not in the running list yet, so the undo step has no entry to take out there.
    undo_start(state, pier_path, child);
    return std::unexpected(fmt::format("Failed to launch urbit: {}", threads.error()));
  }

  {
    // Reached only with all three threads started; the list then takes over this function's
    // reference to the child.
    auto running = state.running_ships.lock();
    running->push_back({pier_path, std::move(child)});
  }
  return pid;
}

}  // namespace zorvek::ships

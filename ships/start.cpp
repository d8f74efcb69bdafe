#include "ships/start.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "base/channel.hpp"
#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"
#include "platform/runtime_names.hpp"
#include "platform/thread.hpp"
#include "ships/output_watchers.hpp"
#include "ships/pier_size.hpp"
#include "ships/running_ships.hpp"
#include "ships/stdin_feeder.hpp"
#include "state/schedule_commands.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}

// Piers between their running check and their registration. Two starts of one pier that overlap
// (a restart from a maintenance worker beside a boot from the page) would otherwise both pass the
// check and run two runtimes on one pier.
class StartingPiers {
 public:
  bool reserve(const std::string& pier_path) {
    std::lock_guard lock(mutex_);
    return piers_.insert(pier_path).second;
  }
  void release(const std::string& pier_path) {
    std::lock_guard lock(mutex_);
    piers_.erase(pier_path);
  }

 private:
  std::mutex mutex_;
  std::set<std::string> piers_;
};

StartingPiers& starting_piers() {
  static auto* piers = new StartingPiers();  // never destroyed: starts may run at exit
  return *piers;
}

class Reservation {
 public:
  explicit Reservation(std::string pier_path) : pier_path_(std::move(pier_path)) {}
  ~Reservation() { starting_piers().release(pier_path_); }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

 private:
  std::string pier_path_;
};

bool has_running_entry(state::ShipState& state, const std::string& pier_path) {
  auto running = state.running_ships.lock();
  for (const auto& entry : *running) {
    if (entry.pier_path == pier_path) return true;
  }
  return false;
}

// Adds the default maintenance schedules of a ship new to the registry; a failure is only told.
void seed_schedules_of_new_ship(const state::AppHandle& app, state::ShipState& state,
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
  {
    auto channels = state.stdin_channels.lock();
    std::erase_if(*channels,
                  [&](const state::StdinChannel& c) { return c.pier_path == pier_path; });
  }
  {
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) {
      ship->status = state::kStatusStopped;
      ship->pid.reset();
    }
  }
  (void)state::save_ships(state);
}

struct Launch {
  std::vector<std::string> argv;
  std::optional<fs::path> working_dir;
};

Launch plan_launch(const std::string& binary_path, const std::string& pier_folder,
                   const std::string& ship_name, const std::string& pier_path,
                   const std::optional<std::string>& loom_size) {
  Launch launch;
  const fs::path pier = base::path_from_utf8(pier_path);
  if (!metadata_readable(pier)) {
    // A new comet: the runtime creates the pier under the ship name in its working folder. The
    // loom size is only stored; a first boot runs with the runtime's default.
    launch.argv = {binary_path, "-c", ship_name, "-t"};
    launch.working_dir = base::path_from_utf8(pier_folder);
    return launch;
  }
  const fs::path copy = pier / platform::pier_runtime_name();
  if (metadata_readable(copy)) {
    // The pier's own runtime works on the folder it lies in.
    launch.argv = {base::path_to_utf8(copy)};
    push_loom_args(launch.argv, loom_size);
    launch.argv.push_back("-t");
    return launch;
  }
  // Without its own copy the pier is handed to the given runtime as its last argument, the form
  // in which the runtime's command line names an existing pier.
  launch.argv = {binary_path};
  push_loom_args(launch.argv, loom_size);
  launch.argv.push_back("-t");
  launch.argv.push_back(pier_path);
  return launch;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> validate_loom_size(
    const std::optional<std::string>& loom_size) {
  if (!loom_size) return std::nullopt;
  const std::string_view trimmed = base::trim(*loom_size);
  if (trimmed.empty() || trimmed == "none") return std::nullopt;
  for (std::string_view accepted : {"30", "31", "32", "33", "34"}) {
    if (trimmed == accepted) return std::string(trimmed);
  }
  return std::unexpected(fmt::format("Invalid loom size: {}", trimmed));
}

void push_loom_args(std::vector<std::string>& args, const std::optional<std::string>& loom_size) {
  if (!loom_size) return;
  args.push_back("--loom");
  args.push_back(*loom_size);
}

std::string join_pier_path(std::string_view pier_folder, std::string_view ship_name) {
  std::string path(pier_folder);
  if (!path.ends_with('/') && !path.ends_with('\\')) {
    path.push_back(static_cast<char>(fs::path::preferred_separator));
  }
  path.append(ship_name);
  return path;
}

std::expected<void, std::string> check_ship_name(std::string_view ship_name) {
  // Anything else would put the pier outside the chosen folder, or make the folder itself the
  // pier.
  if (ship_name.empty() || ship_name == "." || ship_name == ".." ||
      ship_name.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(fmt::format("Invalid ship name: {}", ship_name));
  }
  return {};
}

std::expected<void, std::string> start_ship(const std::string& binary_path,
                                            const std::string& pier_folder,
                                            const std::string& ship_name,
                                            const std::optional<std::string>& loom_size,
                                            const state::AppHandle& app, state::ShipState& state) {
  auto loom = validate_loom_size(loom_size);
  if (!loom) return std::unexpected(loom.error());
  if (auto named = check_ship_name(ship_name); !named) return named;
  const std::string pier_path = join_pier_path(pier_folder, ship_name);

  const std::string already_running = fmt::format("{} is already running", ship_name);
  if (has_running_entry(state, pier_path)) return std::unexpected(already_running);
  // The pier stays reserved from the check until its entry is registered.
  if (!starting_piers().reserve(pier_path)) return std::unexpected(already_running);
  Reservation reservation(pier_path);
  if (has_running_entry(state, pier_path)) return std::unexpected(already_running);

  const Launch launch = plan_launch(binary_path, pier_folder, ship_name, pier_path, *loom);
  platform::SpawnOptions options;
  options.argv = launch.argv;
  options.working_dir = launch.working_dir;
  options.stdin_kind = platform::StdioKind::Piped;
  options.stdout_kind = platform::StdioKind::Piped;
  options.stderr_kind = platform::StdioKind::Piped;
  auto spawned = platform::spawn(options);
  if (!spawned) return std::unexpected(fmt::format("Failed to launch urbit: {}", spawned.error()));
  std::shared_ptr<platform::Child> child = std::move(*spawned);
  const std::uint32_t pid = child->id();
  auto runtime_in = child->take_stdin();
  auto runtime_out = child->take_stdout();
  auto runtime_err = child->take_stderr();

  bool appended = false;
  {
    auto ships = state.ship_records.lock();
    state::ShipInfo* ship = state::find_ship(*ships, pier_path);
    if (!ship) {
      state::ShipInfo fresh;
      fresh.name = ship_name;
      fresh.pier_path = pier_path;
      fresh.binary_path = binary_path;
      ships->push_back(std::move(fresh));
      ship = &ships->back();
      appended = true;
    }
    ship->url.clear();
    ship->status = state::kStatusBooting;
    ship->pid = pid;
    ship->loopback_port.reset();
    ship->conn_port.reset();
    ship->loom_size = *loom;
  }
  (void)state::save_ships(state);
  (void)refresh_ship_size(pier_path, app, state);
  if (appended) seed_schedules_of_new_ship(app, state, pier_path);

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
  auto feeder =
      std::make_shared<FeederEnds>(FeederEnds{std::move(receiver), std::move(runtime_in)});
  auto out = std::make_shared<std::unique_ptr<platform::PipeReader>>(std::move(runtime_out));
  auto err = std::make_shared<std::unique_ptr<platform::PipeReader>>(std::move(runtime_err));
  std::expected<void, std::string> threads = platform::start_detached("stdin feeder", [feeder] {
    write_ship_stdin(std::move(feeder->queue), std::move(feeder->in));
  });
  if (threads) {
    threads = platform::start_detached("stdout watcher", [app, pier_path, out, pid] {
      watch_ship_stdout(app, pier_path, std::move(*out), true, pid);
    });
  }
  if (threads) {
    threads = platform::start_detached("stderr watcher", [app, pier_path, err] {
      watch_ship_stderr(app, pier_path, std::move(*err));
    });
  }
  if (!threads) {
    undo_start(state, pier_path, child);
    return std::unexpected(fmt::format("Failed to launch urbit: {}", threads.error()));
  }

  {
    auto running = state.running_ships.lock();
    running->push_back({pier_path, std::move(child)});
  }
  return {};
}

}  // namespace zorvek::ships

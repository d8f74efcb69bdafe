#include "ships/stop.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "channels/click_ops.hpp"
#include "channels/conn.hpp"
#include "channels/exit_request.hpp"
#include "channels/threads.hpp"
#include "platform/clock.hpp"
#include "platform/kill_tree.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_lock.hpp"
#include "ships/pier_owner.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/pier_size.hpp"
#include "ships/running_ships.hpp"
#include "state/events.hpp"

namespace zorvek::ships {

namespace {

constexpr int kExitChecks = 20;
constexpr std::chrono::milliseconds kExitPoll{500};

// An error text as one line of the ship's terminal: a helper's error output ends in a line
// break and may hold several lines.
std::string one_line(std::string_view text) {
  std::string line;
  bool breaking = false;
  for (char c : base::trim(text)) {
    if (c == '\r' || c == '\n') {
      breaking = true;
      continue;
    }
    if (breaking) line.push_back(' ');
    breaking = false;
    line.push_back(c);
  }
  return line;
}

std::optional<state::ShipInfo> copy_record(state::ShipState& state, std::string_view pier_path) {
  auto ships = state.ship_records.lock();
  if (const state::ShipInfo* ship = state::find_ship(*ships, pier_path)) return *ship;
  return std::nullopt;
}

// The first registered child of the pier, or nothing.
std::shared_ptr<platform::Child> registered_child(state::ShipState& state,
                                                  std::string_view pier_path) {
  auto running = state.running_ships.lock();
  auto entry = std::ranges::find(*running, pier_path, &state::RunningShip::pier_path);
  if (entry == running->end()) return nullptr;
  return entry->child;
}

// Ends the registered child and unregisters it. The entry stays in the list until the child is
// killed and reaped, so no boot of the pier passes its running check meanwhile, and the list's
// lock is never held while a process is killed or waited for. A child that cannot be asked how
// it is, or cannot be killed, stays registered: forgetting a runtime that may still live would
// let a second one start on the same pier.
std::expected<void, std::string> unregister_child(state::ShipState& state,
                                                  std::string_view pier_path) {
  const auto child = registered_child(state, pier_path);
  if (!child) {
    (void)end_running_ship(state, pier_path);  // an entry without a process: just drop it
    return {};
  }
  auto ended = child->try_wait();
  if (!ended)
    return std::unexpected(fmt::format("Failed to inspect process state: {}", ended.error()));
  if (!ended->has_value()) {
    if (auto killed = platform::kill_process_tree(child->id()); !killed) return killed;
  }
  (void)end_running_ship(state, pier_path);
  return {};
}

// Ends every runtime process of the pier that outlived the escalation and the registered child:
// a runtime that handed the pier to processes of its own and went (forked workers, with the
// same program and arguments), or one of the pier started under another spelling. A
// maintenance run holding the pier is left alone: it is maintenance's, which started it and
// waits for its end; the stop has then ended the ship's own runtime, if one ran.
std::expected<void, std::string> end_leftover_runtimes(const state::AppHandle& app,
                                                       const std::string& pier_path,
                                                       const state::ShipInfo& record) {
  if (held_for_maintenance(pier_path)) return {};
  // All at once and one wait: a runtime may leave a hundred workers.
  const auto leftovers = pier_occupants(app.state(), pier_path, record.binary_path).endable;
  if (leftovers.empty()) return {};
  if (auto killed = platform::kill_process_trees(leftovers); !killed) return killed;
  for (const std::uint32_t pid : leftovers) {
    state::events::emit_ship_log(
        app, pier_path,
        fmt::format("[zorvek] Force-killed runtime process PID {} still holding the pier", pid));
  }
  return {};
}

void mark_stopped(state::ShipState& state, std::string_view pier_path);

// Forgets the running entries of the pier under its other records and spellings that hold no
// runtime or one that has ended (the stop has ended every runtime of the pier it may end), so
// none is left to say the pier runs. An entry whose runtime still runs stays: it is not the
// stop's to forget.
void unregister_ended_spellings(state::ShipState& state, const std::string& pier_path) {
  std::vector<std::pair<std::string, std::shared_ptr<platform::Child>>> others;
  {
    auto entries = state.running_ships.lock();
    for (const auto& entry : *entries) {
      if (entry.pier_path != pier_path) others.emplace_back(entry.pier_path, entry.child);
    }
  }
  for (const auto& [other, child] : others) {
    if (!same_pier(other, pier_path)) continue;
    if (child) {
      auto ended = child->try_wait();
      if (ended && !ended->has_value()) continue;  // still running: not the stop's to forget
    }
    drop_stdin_channels(state, other);
    (void)end_running_ship(state, other);
    mark_stopped(state, other);
  }
}

void mark_stopped(state::ShipState& state, std::string_view pier_path) {
  auto ships = state.ship_records.lock();
  if (state::ShipInfo* ship = state::find_ship(*ships, pier_path)) mark_record_stopped(*ship);
}

}  // namespace

std::expected<void, std::string> send_drum_exit_via_conn(
    const std::optional<std::string>& conn_path) {
  if (!conn_path || base::trim(*conn_path).empty()) {
    return std::unexpected(std::string(channels::kConnNotAvailable));
  }
  auto reply = channels::conn_exchange(
      *conn_path, channels::conn_frame(channels::khan_thread_request(channels::kDrumExitThread)));
  // Once the request is written it counts as sent: a ship on its way out may close the pipe
  // before it answers, and whether it went is for the wait that follows to tell.
  if (!reply && (reply.error().starts_with("Failed to connect to conn pipe") ||
                 reply.error().starts_with("Failed to write to conn pipe"))) {
    return std::unexpected(reply.error());
  }
  return {};
}

std::expected<void, std::string> send_drum_exit_via_conn(
    const std::optional<std::string>& conn_path, std::chrono::milliseconds bound) {
  if (!conn_path || base::trim(*conn_path).empty()) {
    return std::unexpected(std::string(channels::kConnNotAvailable));
  }
  return channels::send_drum_exit_within(*conn_path, bound);
}

std::expected<void, std::string> send_jam_shutdown(std::string_view pier_path,
                                                   state::ShipState& state) {
  return send_drum_exit_via_conn(channels::usable_conn_pipe(state, pier_path));
}

bool wait_for_ship_exit(std::string_view pier_path) {
  for (int check = 0; check < kExitChecks; ++check) {
    if (!is_pier_process_alive(pier_path)) return true;
    platform::sleep_for(kExitPoll);
  }
  return false;
}

std::expected<void, std::string> kill_ship_processes_via_powershell(state::ShipState& state,
                                                                    std::string_view pier_path,
                                                                    std::string_view runtime_path) {
  const PierOccupants seen = pier_occupants(state, pier_path, runtime_path);
  if (!seen.table_error.empty()) {
    return std::unexpected(
        fmt::format("Failed to kill ships at {} via PowerShell: {}", pier_path, seen.table_error));
  }
  // One kill for them all: a hundred leftover runtimes cost one pause, not a hundred.
  (void)platform::kill_process_trees(seen.endable);
  return {};
}

std::expected<void, std::string> stop_ship(const std::string& pier_path,
                                           const state::AppHandle& app, state::ShipState& state) {
  // A start still fetching its runtime gives up before it launches one.
  (void)stop_start_under_way(pier_path);
  const auto record = copy_record(state, pier_path);
  if (record) {
    bool exited = false;
    if (auto jam = send_drum_exit_via_conn(record->conn_port, kExitRequestBound); jam) {
      state::events::emit_ship_log(app, pier_path, "[zorvek] Sent shutdown using jam");
      exited = wait_for_ship_exit(pier_path);
      state::events::emit_ship_log(
          app, pier_path,
          exited ? "[zorvek] Ship exited after jam shutdown"
                 : "[zorvek] Ship still running after jam shutdown; trying click");
    } else {
      state::events::emit_ship_log(
          app, pier_path,
          fmt::format("[zorvek] Shutdown using jam failed: {}; trying click",
                      one_line(jam.error())));
    }
    if (!exited) {
      auto click =
          channels::send_drum_exit_via_click_within(record->pier_path, app, kExitRequestBound);
      if (click) {
        // A script still running may be handing the request to a slow ship: it counts as sent,
        // and the wait tells whether the ship goes.
        state::events::emit_ship_log(app, pier_path, "[zorvek] Sent shutdown using click");
        exited = wait_for_ship_exit(pier_path);
        click->end();
      } else {
        state::events::emit_ship_log(
            app, pier_path,
            fmt::format("[zorvek] Shutdown using click failed: {}; falling back to PID kill",
                        one_line(click.error())));
      }
    }
    if (!exited) {
      if (record->pid) {
        if (auto killed = platform::kill_process_tree(*record->pid); !killed) return killed;
        state::events::emit_ship_log(
            app, pier_path, fmt::format("[zorvek] Force-killed ship process PID {}", *record->pid));
      } else {
        state::events::emit_ship_log(app, pier_path,
                                     "[zorvek] No PID recorded for final force-kill");
      }
    }
  }

  if (auto unregistered = unregister_child(state, pier_path); !unregistered) return unregistered;
  if (record) {
    if (auto ended = end_leftover_runtimes(app, pier_path, *record); !ended) return ended;
  }
  unregister_ended_spellings(state, pier_path);
  drop_stdin_channels(state, pier_path);
  mark_stopped(state, pier_path);
  state::save_ships_or_report(state);
  (void)refresh_ship_size(pier_path, app, state);
  return {};
}

}  // namespace zorvek::ships

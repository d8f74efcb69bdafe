#include "maintenance/shutdown.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>

#include "maintenance/bookkeeping.hpp"
#include "platform/clock.hpp"
#include "ships/pier_lock.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/running_ships.hpp"
#include "ships/stop.hpp"
#include "state/events.hpp"
#include "state/ship_state.hpp"

namespace zorvek::maintenance {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(500);
constexpr int kPolls = 60;

std::string joined(const std::vector<std::uint32_t>& ids) {
  return fmt::format("{}", fmt::join(ids, ", "));
}

// The pier's runtimes, every one the table shows: the shutdown may end only some of them, but
// any that lives keeps the pier from the maintenance run.
std::vector<std::uint32_t> pier_runtimes(state::ShipState& state, std::string_view pier,
                                         std::string_view runtime) {
  return ships::pier_occupants(state, pier, runtime).runtimes();
}

void escalate(std::string_view pier, std::string_view runtime, const state::AppHandle& app) {
  state::ShipState& state = app.state();
  state::events::emit_ship_log(
      app, pier,
      "[zorvek] Process-based shutdown: processes still alive after 30s \u2014 "
      "force-killing\u2026");
  if (auto ids = pier_runtimes(state, pier, runtime); !ids.empty()) {
    state::events::emit_ship_log(
        app, pier, "[zorvek] Debug: live urbit process ids before escalation: " + joined(ids));
  }
  (void)ships::end_running_ship(state, pier);
  (void)ships::kill_ship_processes_via_powershell(state, pier, runtime);
  const ships::PierOccupants left = ships::pier_occupants(state, pier, runtime);
  if (auto ids = left.runtimes(); !ids.empty()) {
    state::events::emit_ship_log(
        app, pier,
        "[zorvek] Debug: remaining urbit process ids after kill attempts: " + joined(ids));
    state::events::emit_ship_log(
        app, pier,
        "[zorvek] Warning: could not kill all urbit processes \u2014 op may fail with "
        "'shenanigans!'");
  }
  // The lock goes only when nothing of the pier survived the kills; a lock taken from a live
  // runtime would let the maintenance run open the pier beside it.
  if (ships::lock_file_present(pier) && !left.taken()) {
    state::events::emit_ship_log(app, pier, "[zorvek] Forcibly removing stale lock file\u2026");
    (void)ships::clear_stale_locks(left, ships::StaleLocks::RuntimeLock);
  }
}

}  // namespace

bool shutdown_for_maintenance(std::string_view pier, const state::AppHandle& app,
                              const JamShutdown& jam_shutdown) {
  state::ShipState& state = app.state();
  // The record's runtime tells which processes serve the pier; without a record only the pier's
  // own `.run` copy does.
  const std::string runtime = lookup_ship_binary_path(state, pier).value_or("");
  // A lock counts only when it names a runtime of this pier, whichever file it runs: a process
  // id reused by anything else holds nothing.
  const bool running = ships::is_pier_running(state, pier) ||
                       ships::pier_occupants(state, pier, runtime).lock_held();
  if (!running) {
    state::events::emit_ship_log(
        app, pier,
        "[zorvek] Warning: ship does not appear to be running. If it was previously hard-killed, "
        "the pier state may be dirty and roll/chop may fail with 'shenanigans!'. To recover: boot "
        "the ship, wait for it to fully start (pier live message), then stop it cleanly and "
        "retry.");
  } else {
    state::events::emit_ship_log(app, pier, "[zorvek] Starting shutdown for maintenance\u2026");
    if (auto sent = jam_shutdown(); sent) {
      state::events::emit_ship_log(app, pier, "[zorvek] Shutdown signal sent using jam");
    } else {
      state::events::emit_ship_log(
          app, pier,
          fmt::format("[zorvek] Shutdown using jam failed: {}; will wait for process to exit or "
                      "force-kill",
                      sent.error()));
    }
    bool released = false;
    for (int poll = 1; poll <= kPolls && !released; ++poll) {
      platform::sleep_for(kPoll);
      if (!ships::lock_file_present(pier)) {
        released = true;
        state::events::emit_ship_log(
            app, pier,
            fmt::format("[zorvek] Process-based shutdown: worker exited after ~{}ms, waiting for "
                        "launcher\u2026",
                        poll * 500));
      }
    }
    if (!released) {
      state::events::emit_ship_log(
          app, pier,
          "[zorvek] Process-based shutdown: worker did not exit after 30s \u2014 escalating\u2026");
    }
    bool ended = false;
    for (int poll = 1; poll <= kPolls && !ended; ++poll) {
      platform::sleep_for(kPoll);
      if (pier_runtimes(state, pier, runtime).empty()) {
        ended = true;
        state::events::emit_ship_log(
            app, pier,
            fmt::format(
                "[zorvek] Process-based shutdown: all urbit processes exited after ~{}ms \u2713",
                poll * 500));
      }
    }
    if (!ended) escalate(pier, runtime, app);
  }

  ships::end_all_runtimes_of_pier(state, pier);
  {
    auto ships = state.ship_records.lock();
    if (state::ShipInfo* ship = state::find_ship(*ships, pier)) {
      ship->status = state::kStatusStopped;
      ship->pid.reset();
      ship->url.clear();
      ship->loopback_port.reset();
    }
  }
  state::save_ships_or_report(state);
  // Whatever still lives on the pier stops the run: one the shutdown may not end (started by
  // hand from another runtime file, deaf to the exit request) as much as one it could not.
  if (ships::pier_occupants(state, pier, runtime).taken()) {
    state::events::emit_ship_log(
        app, pier,
        "[zorvek] Process-based shutdown could not clear all processes; aborting maintenance.");
    return false;
  }
  state::events::emit_ship_log(
      app, pier, "[zorvek] Process-based shutdown complete. Proceeding with maintenance op\u2026");
  return true;
}

std::expected<void, std::string> restart_after_maintenance(std::string_view pier,
                                                           std::string_view runtime,
                                                           const state::AppHandle& app,
                                                           const RestartShip& restart) {
  for (int poll = 1; poll <= 20; ++poll) {
    if (pier_runtimes(app.state(), pier, runtime).empty()) break;
    platform::sleep_for(kPoll);
  }
  platform::sleep_for(std::chrono::seconds(2));
  return restart();
}

}  // namespace zorvek::maintenance

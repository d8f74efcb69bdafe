/*
 * Works on two lists in the shared ship state, the running ships and the stdin channels, each read
 * and changed under its own lock. Slow work, such as ending a child or asking for pier identities,
 * is done on copies once the lock has been let go. The list may change in that time, so an entry
 * is looked up again before it is erased. Some functions match a pier by its exact text and others
 * by its identity, and the wider ending is built from the exact one.
 */
#include "ships/running_ships.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/thread.hpp"
#include "ships/pier_identity.hpp"

namespace zorvek::ships {

namespace {

constexpr std::chrono::milliseconds kReapPoll{10};

// True once the process has ended (or can no longer be asked, which no wait would change).
bool reaped(platform::Child& child) {
  auto ended = child.try_wait();
  return !ended || ended->has_value();
}

}  // namespace

std::expected<void, std::string> kill_child_process(const std::shared_ptr<platform::Child>& child) {
  if (auto killed = child->kill(); !killed) {
    return std::unexpected(fmt::format("Failed to kill child process: {}", killed.error()));
  }
  const auto give_up = platform::steady_now() + kReapWait;
  while (!reaped(*child)) {
    // Checked only after a poll, so a child that is gone at once is reaped without any sleep. With
    // a 5 s limit and 10 ms pauses, the loop makes roughly 500 polls at most.
    if (platform::steady_now() >= give_up) {
      // Killed but not gone yet: the wait goes on where nobody is held up by it.
      (void)platform::start_detached("reaper", [child] { (void)child->wait(); });
      break;
    }
    platform::sleep_for(kReapPoll);
  }
  // Reached also when the wait was handed over: only a kill that failed is an error to the caller.
  return {};
}

bool is_pier_running(state::ShipState& state, std::string_view pier_path) {
  std::vector<std::string> running;
  {
    auto entries = state.running_ships.lock();
    for (const auto& entry : *entries) running.push_back(entry.pier_path);
  }
  // The identities are made with no lock held: they ask the file system.
  if (running.empty()) return false;
  // Equal text settles the question without any identity being made; only another spelling of the
  // pier needs the slower comparison.
  for (const auto& path : running) {
    if (path == pier_path) return true;
  }
  const std::string identity = pier_identity(pier_path);
  for (const auto& path : running) {
    if (pier_identity(path) == identity) return true;
  }
  return false;
}

void end_all_runtimes_of_pier(state::ShipState& state, std::string_view pier_path) {
  drop_stdin_channels(state, pier_path);
  (void)end_running_ship(state, pier_path);
  // Duplicates are kept on purpose of the count: each `end_running_ship` call takes out one entry,
  // so a text listed twice needs two calls.
  std::vector<std::string> others;
  {
    auto entries = state.running_ships.lock();
    for (const auto& entry : *entries) others.push_back(entry.pier_path);
  }
  for (const auto& other : others) {
    if (!same_pier(other, pier_path)) continue;
    drop_stdin_channels(state, other);
    (void)end_running_ship(state, other);
  }
}

void drop_stdin_channels(state::ShipState& state, std::string_view pier_path) {
  auto channels = state.stdin_channels.lock();
  std::erase_if(*channels, [&](const state::StdinChannel& c) { return c.pier_path == pier_path; });
}

bool has_stdin_channel(state::ShipState& state, std::string_view pier_path) {
  auto channels = state.stdin_channels.lock();
  return std::ranges::any_of(
      *channels, [&](const state::StdinChannel& c) { return c.pier_path == pier_path; });
}

void mark_record_stopped(state::ShipInfo& ship) {
  ship.status = state::kStatusStopped;
  ship.pid.reset();
  ship.url.clear();
  ship.loopback_port.reset();
  ship.conn_port.reset();
}

bool end_running_ship(state::ShipState& state, std::string_view pier_path) {
  std::shared_ptr<platform::Child> child;
  {
    auto running = state.running_ships.lock();
    auto entry = std::ranges::find(*running, pier_path, &state::RunningShip::pier_path);
    if (entry == running->end()) return false;
    child = entry->child;
  }
  // The entry stays in the list meanwhile, so the pier still counts as running.
  if (child) (void)kill_child_process(child);
  auto running = state.running_ships.lock();
  auto entry = std::ranges::find_if(*running, [&](const state::RunningShip& ship) {
    // The child is compared as well as the path, because another entry for this pier may have been
    // added or this one removed while the lock was free. An entry with a different child stays.
    return ship.pier_path == pier_path && ship.child == child;
  });
  if (entry != running->end()) running->erase(entry);
  return true;
}

}  // namespace zorvek::ships

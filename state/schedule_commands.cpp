/*
 * Reads and edits the in-memory schedule list, writes it out after a change and announces the
 * result. A command first turns the operation into its stored form and looks up the ship, then
 * works on the list inside a block that holds the schedules lock. The ship check takes and
 * releases its own lock before that block, so the two locks are not held together. Leaving the
 * block releases the list, and only then is the event sent. The first failure ends the command and
 * travels back as text. Seeding follows the same path but skips both checks.
 */
#include "state/schedule_commands.hpp"

#include <fmt/format.h>

#include "state/events.hpp"
#include "state/run_times.hpp"
#include "state/schedule_fields.hpp"
#include "state/schedules_file.hpp"
#include "state/ship_state.hpp"

namespace zorvek::state {

namespace {

// The views point at string literals, which live as long as the program, so seeding can keep them
// after it has released the lock.
struct DefaultSchedule {
  std::string_view op;
  std::string_view start_time;
};

// The row order is also the order in which seeding appends schedules and sends events.
constexpr DefaultSchedule kDefaults[] = {
    {"pack", "00:00"}, {"meld", "01:00"}, {"roll", "02:00"}, {"chop", "03:00"}};

// The result is the form that is stored and compared, so callers go on with it and not with their
// argument. The error quotes the argument unchanged.
Outcome<std::string> check_op(std::string_view op) {
  auto lower = normalize_memory_op(op);
  if (!lower) return std::unexpected(fmt::format("Invalid memory op: {}", op));
  return std::move(*lower);
}

Outcome<void> check_ship(ShipState& state, std::string_view pier_path) {
  if (!check_ship_exists(state, pier_path)) {
    return std::unexpected(fmt::format("No ship found at {}", pier_path));
  }
  return {};
}

// Both comparisons are exact: "/p" and "/p/" are different piers, and "PACK" does not match a
// stored "pack", so `op` must already be normalized.
bool matches(const MemorySchedule& s, std::string_view pier_path, std::string_view op) {
  return s.pier_path == pier_path && s.op == op;
}

}  // namespace

// The pointer leads into the vector itself. It is usable only while the schedules lock is held and
// until the vector grows or loses an element.
MemorySchedule* find_schedule(std::vector<MemorySchedule>& schedules, std::string_view pier_path,
                              std::string_view op) {
  for (auto& s : schedules) {
    if (matches(s, pier_path, op)) return &s;
  }
  return nullptr;
}

bool check_ship_exists(ShipState& state, std::string_view pier_path) {
  auto ships = state.ship_records.lock();
  // Only the yes or no leaves this function; the record found may be used only under the lock,
  // which ends here.
  return find_ship(*ships, pier_path) != nullptr;
}

void emit_schedule_updated(const AppHandle& app, std::string_view pier_path, std::string_view op) {
  app.emit(events::schedule_changed(pier_path, op));
}

// An unknown ship is an error, while a known ship without this schedule is a success holding
// nothing.
Outcome<std::optional<MemorySchedule>> get_memory_schedule(std::string_view pier_path,
                                                           std::string_view op, ShipState& state) {
  auto lower = check_op(op);
  if (!lower) return std::unexpected(lower.error());
  if (auto ok = check_ship(state, pier_path); !ok) return std::unexpected(ok.error());
  auto schedules = state.schedules.lock();
  const auto* found = find_schedule(*schedules, pier_path, *lower);
  // The schedule is copied into the result before the lock is released on return.
  return found ? std::optional<MemorySchedule>(*found) : std::nullopt;
}

// Keeps the list's order. A ship without schedules gives an empty list, not the error that
// clearing them gives.
Outcome<std::vector<MemorySchedule>> get_memory_schedules_for_ship(std::string_view pier_path,
                                                                   ShipState& state) {
  if (auto ok = check_ship(state, pier_path); !ok) return std::unexpected(ok.error());
  std::vector<MemorySchedule> found;
  auto schedules = state.schedules.lock();
  for (const auto& s : *schedules) {
    if (s.pier_path == pier_path) found.push_back(s);
  }
  return found;
}

std::vector<MemorySchedule> list_memory_schedules(ShipState& state) {
  // The temporary lock lasts until the end of this statement, so the whole copy is made under it.
  return *state.schedules.lock();
}

Outcome<void> set_memory_schedule(const MemorySchedule& given, const AppHandle& app,
                                  ShipState& state) {
  auto op = check_op(given.op);
  if (!op) return std::unexpected(op.error());
  if (given.interval_days == 0) return std::unexpected("interval_days must be greater than 0");
  if (auto ok = check_ship(state, given.pier_path); !ok) return std::unexpected(ok.error());
  {
    auto schedules = state.schedules.lock();
    MemorySchedule* existing = find_schedule(*schedules, given.pier_path, *op);

    // The start time is the given one if valid, else the stored one if valid, else the default.
    // With "04:30" stored, "99:99" leaves 04:30; for a new schedule it gives 03:00.
    std::string start_time(kDefaultStartTime);
    if (auto start = normalized_start_time(given.start_time)) {
      start_time = std::move(*start);
    } else if (auto kept = existing ? normalized_start_time(existing->start_time) : std::nullopt) {
      start_time = std::move(*kept);
    }

    // Built from scratch so that run state in the argument cannot slip in: what is not copied here
    // or from `existing` keeps its default.
    MemorySchedule updated;
    updated.pier_path = given.pier_path;
    updated.op = *op;
    updated.interval_days = given.interval_days;
    updated.enabled = given.enabled;
    updated.start_time = start_time;
    if (existing) {
      updated.last_run_at = existing->last_run_at;
      updated.last_status = existing->last_status;
      updated.last_error = existing->last_error;
      updated.running = existing->running;
    }
    // A running schedule keeps its next run even when this call disables it. Otherwise the plan
    // starts from the stored last run: changing the interval from 1 to 5 days gives five days
    // after that run, not five days from now.
    updated.next_run_at =
        existing && existing->running
            ? existing->next_run_at
            : compute_next_run(updated.last_run_at, given.interval_days, given.enabled, start_time);

    if (existing) {
      *existing = std::move(updated);
    } else {
      schedules->push_back(std::move(updated));
    }
    // Saving under the lock keeps file and memory in the same order of changes; two commands
    // saving after release could leave the older list on disk.
    if (auto saved = save_schedules(state, *schedules); !saved) {
      return std::unexpected(saved.error());
    }
  }
  // Sent outside the block, so a receiver that reads the schedules at once does not meet a lock
  // still held by this call.
  emit_schedule_updated(app, given.pier_path, *op);
  return {};
}

Outcome<void> clear_memory_schedule(std::string_view pier_path, std::string_view op,
                                    const AppHandle& app, ShipState& state) {
  auto lower = check_op(op);
  if (!lower) return std::unexpected(lower.error());
  if (auto ok = check_ship(state, pier_path); !ok) return std::unexpected(ok.error());
  {
    auto schedules = state.schedules.lock();
    // Goes through the whole list and not just to the first match, so duplicates go too: pack,
    // meld, pack becomes meld. When nothing matched, the command returns before saving.
    const auto removed = std::erase_if(
        *schedules, [&](const MemorySchedule& s) { return matches(s, pier_path, *lower); });
    if (removed == 0) {
      return std::unexpected(fmt::format("No schedule found for {} / {}", pier_path, *lower));
    }
    if (auto saved = save_schedules(state, *schedules); !saved) {
      return std::unexpected(saved.error());
    }
  }
  app.emit(events::schedule_deleted(pier_path, *lower));
  return {};
}

Outcome<void> clear_all_memory_schedules_for_ship(std::string_view pier_path, const AppHandle& app,
                                                  ShipState& state) {
  if (auto ok = check_ship(state, pier_path); !ok) return std::unexpected(ok.error());
  {
    auto schedules = state.schedules.lock();
    // Compares the pier only, so operations do not matter, and disabled or running schedules are
    // removed as well.
    const auto removed = std::erase_if(
        *schedules, [&](const MemorySchedule& s) { return s.pier_path == pier_path; });
    if (removed == 0) return std::unexpected(fmt::format("No schedules found for {}", pier_path));
    if (auto saved = save_schedules(state, *schedules); !saved) {
      return std::unexpected(saved.error());
    }
  }
  app.emit(events::schedules_deleted_for_pier(pier_path));
  return {};
}

// Does not look for a ship record, so the caller answers for the path.
Outcome<void> seed_default_schedules(const AppHandle& app, ShipState& state,
                                     std::string_view pier_path) {
  std::vector<std::string_view> added;
  {
    auto schedules = state.schedules.lock();
    for (const auto& row : kDefaults) {
      // Any schedule for the operation counts, even a disabled one, so seeding again does not
      // bring back a default over the user's settings.
      if (find_schedule(*schedules, pier_path, row.op)) continue;
      MemorySchedule s;
      s.pier_path = pier_path;
      s.op = row.op;
      s.interval_days = 1;
      s.enabled = true;
      s.start_time = row.start_time;
      // Never run, so each start is planned for today if still ahead: at 01:30 local, pack and
      // meld get tomorrow, roll and chop today.
      s.next_run_at = compute_next_run(std::nullopt, 1, true, row.start_time);
      schedules->push_back(std::move(s));
      added.push_back(row.op);
    }
    // Nothing was added, so the file is not rewritten.
    if (added.empty()) return {};
    if (auto saved = save_schedules(state, *schedules); !saved) {
      return std::unexpected(saved.error());
    }
  }
  for (auto op : added) emit_schedule_updated(app, pier_path, op);
  return {};
}

}  // namespace zorvek::state

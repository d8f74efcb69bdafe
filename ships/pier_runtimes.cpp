/*
 * Works out which runtime processes and lock files belong to a pier by joining the records, the
 * lock files and the process table. `rule_pier` and `world_of` bring paths to one resolved form,
 * `read_locks` and then `read_table` take the readings, and `judge` ties the processes to the pier
 * and settles who holds each lock. `pier_occupants` does this for one pier, `runtimes_within` for
 * many over a single table. `clear_stale_locks` acts on such an answer later, so it reads each
 * file again before removing it.
 */
#include "ships/pier_runtimes.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/file_status.hpp"
#include "platform/path_identity.hpp"
#include "platform/process_alive.hpp"
#include "platform/runtime_names.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_lock.hpp"
#include "ships/runtime_rule.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

// Where the pier's copy leads when it is a link; empty when it is a regular file or missing.
std::string copy_link_target(std::string_view pier_path) {
  const fs::path copy = base::path_from_utf8(pier_path) / platform::pier_runtime_name();
  std::error_code ec;
  // `symlink_status` looks at the link itself, so a link whose target is gone still counts as one.
  if (!fs::is_symlink(fs::symlink_status(copy, ec))) return {};
  return platform::resolved_path(base::path_to_utf8(copy));
}

RulePier rule_pier(std::string_view pier_path, std::string_view runtime_path) {
  return RulePier{pier_identity(pier_path),
                  runtime_path.empty() ? std::string() : platform::resolved_path(runtime_path),
                  copy_link_target(pier_path)};
}

// What the rule knows: the records' piers and runtime files, and the piers asked about.
RuleWorld world_of(const std::vector<std::pair<std::string, std::string>>& records,
                   const std::vector<RulePier>& asked) {
  RuleWorld world;
  world.rules = platform::this_system_path_rules();
  std::set<std::string> known;
  for (const auto& [pier, runtime] : records) {
    known.insert(pier_identity(pier));
    if (!runtime.empty()) world.runtime_files.push_back(platform::resolved_path(runtime));
    if (auto target = copy_link_target(pier); !target.empty()) {
      world.runtime_files.push_back(std::move(target));
    }
  }
  for (const auto& pier : asked) {
    // The asked piers join the recorded ones, so a pier without a record is known too, and so is
    // the runtime a start would run.
    known.insert(pier.path);
    for (const std::string* file : {&pier.runtime, &pier.copy_link_target}) {
      if (!file->empty()) world.runtime_files.push_back(*file);
    }
  }
  // Many ships share one runtime file.
  auto& files = world.runtime_files;
  // `unique` drops only equal neighbours, so the sort must come first: b, a, b becomes a, b, b and
  // then a, b.
  std::ranges::sort(files);
  files.erase(std::unique(files.begin(), files.end()), files.end());
  // The set moves into the closure, which therefore stays valid after this function returns. A
  // place without a record still counts as a pier when it has a `.urb` folder; an error while
  // looking counts as no.
  world.is_pier = [known = std::move(known)](std::string_view place) {
    const std::string identity = pier_identity(place);
    std::error_code ec;
    return known.contains(identity) ||
           fs::is_directory(base::path_from_utf8(identity) / ".urb", ec);
  };
  return world;
}

// Copies the pairs out, so the `ship_records` lock is released before the slow file system and
// process table reads begin.
std::vector<std::pair<std::string, std::string>> records_of(state::ShipState& state) {
  std::vector<std::pair<std::string, std::string>> records;
  auto ships = state.ship_records.lock();
  for (const auto& ship : *ships) records.emplace_back(ship.pier_path, ship.binary_path);
  return records;
}

// The process table's runtimes, their arguments and working folder spelled as piers are: links
// resolved. Read once per answer, and beyond the program file only for runtimes.
struct Table {
  std::vector<platform::ProcessFacts> runtimes;
  std::string error;
};

Table read_table(const RuleWorld& rule) {
  auto listed = platform::list_processes(
      [&](std::string_view executable) { return runs_runtime_program(executable, rule); });
  // `judge` takes an empty error for a table that was read, so a failure without text gets one
  // here. Otherwise every lock naming a live process would pass for stale.
  if (!listed) return Table{{}, listed.error().empty() ? "unreadable" : listed.error()};
  for (auto& process : *listed) {
    // Comes before the arguments, as relative ones are joined to it: `zod` run from `/ships`
    // becomes `/ships/zod`. With no working folder known, a relative argument stays as it is.
    if (!process.working_dir.empty()) {
      process.working_dir = platform::resolved_path(process.working_dir);
    }
    for (auto& argument : process.arguments) {
      if (names_no_place(argument)) continue;
      if (platform::is_absolute_path(argument, rule.rules)) {
        argument = platform::resolved_path(argument);
      } else if (!process.working_dir.empty()) {
        argument = platform::resolved_path(platform::joined_path(process.working_dir, argument));
      }
    }
  }
  return Table{std::move(*listed), {}};
}

// The pier's lock files, read before the table.
void read_locks(PierOccupants& seen) {
  for (const auto& file : pier_lock_files(seen.pier_path)) {
    const LockFile lock = read_lock_file_at(file);
    if (lock.kind == LockFile::Kind::Missing) continue;
    if (lock.kind != LockFile::Kind::Pid || !platform::is_process_alive(lock.pid)) {
      seen.dead_locks.push_back(file);
      continue;
    }
    // `Elsewhere` is only the starting value; `taken` and `stale_locks` mean nothing until `judge`
    // has seen the table.
    seen.locks.push_back(LockSeen{file, lock.pid, LockSeen::Holder::Elsewhere});
  }
}

void judge(PierOccupants& seen, const RulePier& pier, const RuleWorld& world, const Table& table) {
  seen.table_error = table.error;
  for (const auto& process : table.runtimes) {
    switch (runtime_tie(process, pier, world)) {
      case Tie::Endable:
        seen.endable.push_back(process.pid);
        break;
      case Tie::Refuses:
        seen.refusing.push_back(process.pid);
        break;
      case Tie::None:
        break;
    }
  }
  const auto runtimes = seen.runtimes();
  for (auto& lock : seen.locks) {
    // This program is no runtime: a lock naming it holds nothing, whatever else is known.
    if (lock.pid == platform::current_process_id()) continue;
    if (!table.error.empty()) {
      lock.holder = LockSeen::Holder::Unknown;
    } else if (std::ranges::find(runtimes, lock.pid) != runtimes.end()) {
      lock.holder = LockSeen::Holder::ThisPier;
    }
  }
}

PierOccupants occupants(const std::vector<std::pair<std::string, std::string>>& records,
                        std::string_view pier_path, std::string_view runtime_path) {
  PierOccupants seen;
  seen.pier_path = std::string(pier_path);
  const RulePier pier = rule_pier(pier_path, runtime_path);
  seen.identity = pier.path;
  const RuleWorld world = world_of(records, {pier});
  // In the other order, a runtime starting between the two readings could leave a lock whose
  // process the table lacks, and its lock would be judged stale.
  read_locks(seen);
  const Table table = read_table(world);
  judge(seen, pier, world, table);
  return seen;
}

}  // namespace

bool PierOccupants::lock_held() const {
  return std::ranges::any_of(
      locks, [](const LockSeen& lock) { return lock.holder != LockSeen::Holder::Elsewhere; });
}

bool PierOccupants::taken() const {
  // The locks are asked too because both lists are empty when the table could not be read.
  return !endable.empty() || !refusing.empty() || lock_held();
}

std::vector<std::uint32_t> PierOccupants::runtimes() const {
  std::vector<std::uint32_t> all = endable;
  all.insert(all.end(), refusing.begin(), refusing.end());
  return all;
}

std::vector<std::filesystem::path> PierOccupants::stale_locks() const {
  std::vector<std::filesystem::path> stale = dead_locks;
  for (const auto& lock : locks) {
    if (lock.holder == LockSeen::Holder::Elsewhere) stale.push_back(lock.file);
  }
  return stale;
}

PierOccupants pier_occupants(state::ShipState& state, std::string_view pier_path,
                             std::string_view runtime_path) {
  return occupants(records_of(state), pier_path, runtime_path);
}

PierOccupants pier_occupants(std::string_view pier_path, std::string_view runtime_path) {
  // `world_of` still adds the asked pier, so it is known even with no records.
  return occupants({}, pier_path, runtime_path);
}

std::vector<RuntimeInside> runtimes_within(
    state::ShipState& state, const std::string& folder_identity,
    const std::vector<std::pair<std::string, std::string>>& piers,
    const std::vector<std::uint32_t>& spared) {
  std::vector<RulePier> rule_piers;
  // `piers`, `rule_piers` and `seen` share one index throughout.
  std::vector<PierOccupants> seen(piers.size());
  for (std::size_t i = 0; i < piers.size(); ++i) {
    rule_piers.push_back(rule_pier(piers[i].first, piers[i].second));
    seen[i].pier_path = piers[i].first;
    seen[i].identity = rule_piers[i].path;
    // The locks of every pier are read in this loop, before the one table that judges them all.
    read_locks(seen[i]);
  }
  const RuleWorld world = world_of(records_of(state), rule_piers);
  const Table table = read_table(world);

  // The spared runtimes and every runtime they started, through the table's parents.
  std::set<std::uint32_t> passed(spared.begin(), spared.end());
  // Repeats until a pass adds nothing, since a child may be listed before its parent. With 10
  // spared and the rows 30 (parent 20) and 20 (parent 10), the first pass adds 20, the second 30,
  // and the third ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& process : table.runtimes) {
      if (process.parent != 0 && passed.contains(process.parent) &&
          passed.insert(process.pid).second) {
        grew = true;
      }
    }
  }
  const auto inside = [&](std::string_view place) {
    return !place.empty() && at_or_inside(pier_identity(place), folder_identity);
  };
  std::vector<RuntimeInside> found;
  for (std::size_t i = 0; i < piers.size(); ++i) {
    judge(seen[i], rule_piers[i], world, table);
    // With an unreadable table these locks are the only source of findings. With a readable one, a
    // runtime that holds its lock is listed here and again from the table below.
    for (const auto& lock : seen[i].locks) {
      if (lock.holder != LockSeen::Holder::Elsewhere && !passed.contains(lock.pid)) {
        found.push_back({lock.pid, piers[i].first});
      }
    }
  }
  for (const auto& process : table.runtimes) {
    if (passed.contains(process.pid)) continue;
    // Relies on the loop above having judged every pier.
    const auto of_pier = std::ranges::find_if(seen, [&](const PierOccupants& pier) {
      const auto ids = pier.runtimes();
      return std::ranges::find(ids, process.pid) != ids.end();
    });
    if (of_pier != seen.end()) {
      found.push_back({process.pid, of_pier->pier_path});
      continue;
    }
    // A runtime of no pier inside that still works there: on a folder inside, or from one.
    std::string place;
    // Arguments go before the working folder, and the first one inside gives the place reported.
    for (const auto& argument : argument_places(process, world.rules)) {
      if (inside(argument)) {
        place = argument;
        break;
      }
    }
    if (place.empty() && inside(process.working_dir)) place = process.working_dir;
    if (!place.empty()) found.push_back({process.pid, std::move(place)});
  }
  return found;
}

bool clear_stale_locks(const PierOccupants& seen, StaleLocks which) {
  if (seen.taken()) return false;
  const fs::path runtime_lock = lock_file_path(seen.pier_path);
  for (const auto& file : seen.stale_locks()) {
    if (which == StaleLocks::RuntimeLock && file != runtime_lock) continue;
    // The process the lock named when it was read, or nothing for a file from `dead_locks`, whose
    // content was not kept.
    const auto named = [&] {
      const auto then = std::ranges::find(seen.locks, file, &LockSeen::file);
      return then == seen.locks.end() ? std::optional<std::uint32_t>()
                                      : std::optional<std::uint32_t>(then->pid);
    }();
    // Only the lock that was read: one that names another process now was written since.
    const LockFile now = read_lock_file_at(file);
    if (now.kind == LockFile::Kind::Missing) continue;
    // A lock read with 42 is removed only while it still says 42; one that now says 57 stays.
    if (named && (now.kind != LockFile::Kind::Pid || now.pid != *named)) continue;
    // A dead lock that names a live process by now was written since, so it stays.
    if (!named && now.kind == LockFile::Kind::Pid && platform::is_process_alive(now.pid)) continue;
    std::error_code ec;
    fs::remove(file, ec);
  }
  return true;
}

std::optional<std::string> pier_runtime_copy(std::string_view pier_path) {
  const auto copy = base::path_from_utf8(pier_path) / platform::pier_runtime_name();
  if (!platform::metadata_readable(copy)) return std::nullopt;
  // Gives the path under the pier, even when the copy is a link.
  return base::path_to_utf8(copy);
}

}  // namespace zorvek::ships

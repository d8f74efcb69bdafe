#include "ships/registry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/app_folders.hpp"
#include "platform/clock.hpp"
#include "platform/file_status.hpp"
#include "platform/path_identity.hpp"
#include "platform/remove_tree.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_owner.hpp"
#include "ships/pier_runtimes.hpp"
#include "ships/running_ships.hpp"
#include "state/events.hpp"

namespace zorvek::ships {

namespace {

// Takes the pier out of all three lists; answers how many ship records went with it.
std::size_t unregister_ship(const std::string& pier_path, state::ShipState& state) {
  // The pier counts as running until its runtime is gone, so no start of it slips in between.
  (void)end_running_ship(state, pier_path);
  drop_stdin_channels(state, pier_path);
  std::size_t removed = 0;
  {
    auto ships = state.ship_records.lock();
    removed =
        std::erase_if(*ships, [&](const state::ShipInfo& s) { return s.pier_path == pier_path; });
  }
  state::save_ships_or_report(state);
  return removed;
}

struct DisplaySetting {
  std::size_t max_chars;
  const char* too_long;
  std::string state::ShipInfo::*field;
  state::Event (*event)(std::string_view pier_path, std::string_view value);
};

std::expected<void, std::string> set_display_setting(const DisplaySetting& setting,
                                                     const std::string& pier_path,
                                                     const std::string& value,
                                                     const state::AppHandle& app,
                                                     state::ShipState& state) {
  const std::string trimmed(base::trim(value));
  if (base::count_chars(trimmed) > setting.max_chars) return std::unexpected(setting.too_long);
  {
    auto ships = state.ship_records.lock();
    auto* ship = state::find_ship(*ships, pier_path);
    if (!ship) return std::unexpected("No server found at that path");
    (*ship).*setting.field = trimmed;
  }
  if (auto saved = state::save_ships(state); !saved) return std::unexpected(saved.error());
  app.emit(setting.event(pier_path, trimmed));
  return {};
}

// A pier that maintenance works on at or inside the folder of this identity.
std::optional<std::string> busy_pier_within(state::ShipState& state, const std::string& folder) {
  std::vector<std::string> busy;
  {
    auto piers = state.busy_piers.lock();
    busy.assign(piers->begin(), piers->end());
  }
  for (const auto& pier : busy) {
    if (at_or_inside(pier_identity(pier), folder)) return pier;
  }
  return std::nullopt;
}

// A pier at or inside the folder of this identity with a registered runtime, under any record
// or spelling but `own` (the record being deleted, whose runtime the deletion ends itself).
std::optional<std::string> registered_pier_within(state::ShipState& state,
                                                  const std::string& folder,
                                                  const std::string& own) {
  std::vector<std::string> running;
  {
    auto entries = state.running_ships.lock();
    for (const auto& entry : *entries) {
      if (entry.pier_path != own) running.push_back(entry.pier_path);
    }
  }
  for (const auto& pier : running) {
    if (at_or_inside(pier_identity(pier), folder)) return pier;
  }
  return std::nullopt;
}

// The process ids of the record's own registered runtime.
std::vector<std::uint32_t> registered_ids(state::ShipState& state, const std::string& pier_path) {
  std::vector<std::uint32_t> ids;
  auto entries = state.running_ships.lock();
  for (const auto& entry : *entries) {
    if (entry.pier_path == pier_path && entry.child) ids.push_back(entry.child->id());
  }
  return ids;
}

// A known pier inside the folder of this identity, other than the folder itself.
std::optional<std::string> known_pier_within(state::ShipState& state, const std::string& folder) {
  std::vector<std::string> known;
  {
    auto ships = state.ship_records.lock();
    for (const auto& ship : *ships) known.push_back(ship.pier_path);
  }
  for (const auto& pier : known) {
    const std::string identity = pier_identity(pier);
    if (identity != folder && at_or_inside(identity, folder)) return pier;
  }
  return std::nullopt;
}

// How long a deletion waits for what the ship's own runtime started to end by itself.
constexpr std::chrono::seconds kOwnRuntimeWait{5};
constexpr std::chrono::milliseconds kOwnRuntimePoll{50};

// Waits, at most `kOwnRuntimeWait`, until no runtime of the pier lives that no running entry
// holds (the workers the ship's own runtime started end just after it); the first still living
// after that, or nothing.
std::optional<std::uint32_t> wait_for_unregistered_runtimes(state::ShipState& state,
                                                            const std::string& pier_path,
                                                            const std::string& runtime_path) {
  const auto give_up = platform::steady_now() + kOwnRuntimeWait;
  for (;;) {
    std::vector<std::uint32_t> registered;
    {
      auto entries = state.running_ships.lock();
      for (const auto& entry : *entries) {
        if (entry.child) registered.push_back(entry.child->id());
      }
    }
    std::optional<std::uint32_t> left;
    for (const std::uint32_t pid : pier_occupants(state, pier_path, runtime_path).runtimes()) {
      if (std::ranges::find(registered, pid) == registered.end()) {
        left = pid;
        break;
      }
    }
    if (!left || platform::steady_now() >= give_up) return left;
    platform::sleep_for(kOwnRuntimePoll);
  }
}

}  // namespace

void remove_ship(const std::string& pier_path, state::ShipState& state) {
  unregister_ship(pier_path, state);
}

std::optional<std::string> deletion_refusal(const std::filesystem::path& pier,
                                            const std::filesystem::path& data_dir,
                                            const std::optional<std::filesystem::path>& home) {
  // One spelling for each path (absolute, no `.`, `..` or trailing separator) before the system
  // is asked whether two name the same place, which also settles links and letter case.
  const auto spelled = [](const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec).lexically_normal();
    if (absolute.has_relative_path() && !absolute.has_filename()) {
      absolute = absolute.parent_path();
    }
    return absolute;
  };
  const auto same = [](const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
  };
  // `folder` or one of the folders that hold it.
  const auto holds = [&](const std::filesystem::path& target, std::filesystem::path folder) {
    for (;; folder = folder.parent_path()) {
      if (same(target, folder)) return true;
      if (!folder.has_relative_path()) return false;
    }
  };
  const auto target = spelled(pier);
  if (!target.has_relative_path() || same(target, target.root_path())) {
    return "the root of a file system";
  }
  if (home && same(target, spelled(*home))) return "the home folder";
  if (holds(target, spelled(data_dir))) {
    return "the program's data folder or a folder that holds it";
  }
  if (home && holds(target, spelled(*home))) return "a folder that holds the home folder";
  return std::nullopt;
}

std::expected<void, std::string> delete_ship(const std::string& pier_path,
                                             state::ShipState& state) {
  const auto refused = [&](std::string_view why) {
    return std::unexpected(fmt::format("Refusing to delete {}: {}", pier_path, why));
  };
  // The folder the deletion would reach, as the system finds it: every link and `..` resolved.
  // Every check below looks at that folder, and only that folder is deleted, never through a
  // link: text folded by hand (`<link>/..`) and the system's own walk can part ways, so a path
  // the system cannot resolve is not guessed at.
  const auto resolved = platform::resolve_existing(pier_path);
  if (!resolved) {
    return refused(fmt::format("its path cannot be resolved ({})", resolved.error()));
  }
  std::optional<state::ShipInfo> record;
  {
    auto ships = state.ship_records.lock();
    if (const state::ShipInfo* ship = state::find_ship(*ships, pier_path)) record = *ship;
  }
  if (!*resolved) {
    // Nothing there: the ship just leaves the list.
    unregister_ship(pier_path, state);
    return {};
  }
  const std::filesystem::path folder = base::path_from_utf8(**resolved);
  // A damaged or hand-made record must never take the user's data, home or drive with it.
  if (auto why = deletion_refusal(folder, state.data_dir, platform::home_dir())) {
    return refused(fmt::format("it is {}", *why));
  }
  // A path the registry never held is never deleted.
  if (!record) {
    unregister_ship(pier_path, state);
    return {};
  }
  const auto failed = [](std::string_view why) {
    return std::unexpected(fmt::format("Failed to delete pier: {}", why));
  };
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  std::unique_ptr<DeletionHold> held;
  // Opened once, before anything is looked at: every check and the deletion itself work on this
  // folder, whatever its path leads to later (a folder on the way swapped for a link).
  std::optional<platform::OpenFolder> opened;
  if (std::filesystem::is_directory(status)) {
    auto open = platform::open_folder(folder);
    if (!open) return failed(open.error());
    const std::string identity = pier_identity(**resolved);
    // No start of a pier at or inside the folder begins from here on; one under way refuses the
    // deletion at once, however long its download may take.
    auto hold = hold_for_deletion(identity);
    if (!hold) return refused(fmt::format("a start of {} is under way", hold.error()));
    held = std::move(*hold);
    // Every refusal is judged before anything changes: the ship is ended only for a deletion
    // that will go ahead.
    if (auto busy = busy_pier_within(state, identity)) {
      return std::unexpected(fmt::format("Maintenance already running for {}",
                                         same_pier(*busy, **resolved) ? pier_path : *busy));
    }
    // Every pier at or inside the folder, the folder itself first when it is one.
    auto piers_inside = platform::folders_holding(*open, ".urb");
    if (!piers_inside) return failed(piers_inside.error());
    if (piers_inside->empty() || piers_inside->front() != open->path_text()) {
      return refused("it is not a pier (it holds no .urb folder)");
    }
    if (auto known = known_pier_within(state, identity)) {
      return refused(fmt::format("it holds the known pier {}", *known));
    }
    if (auto mounted = platform::mounted_at_refusal(folder)) return refused(*mounted);
    if (auto running = registered_pier_within(state, identity, pier_path)) {
      return refused(fmt::format("a runtime is running on {}", *running));
    }
    std::vector<std::pair<std::string, std::string>> piers;
    for (auto& pier : *piers_inside) piers.emplace_back(std::move(pier), std::string());
    piers.front().second = record->binary_path;
    const auto inside = runtimes_within(state, identity, piers, registered_ids(state, pier_path));
    if (!inside.empty()) {
      return refused(fmt::format("a runtime is running on {}", inside.front().place));
    }
    // The ship's own runtime goes now, and what it started is given a moment to follow it: a
    // runtime's worker ends just after its launcher.
    const bool ended = end_running_ship(state, pier_path);
    drop_stdin_channels(state, pier_path);
    if (ended) {
      if (auto left = wait_for_unregistered_runtimes(state, pier_path, record->binary_path)) {
        return refused(
            fmt::format("its runtime's process {} still runs {} s after the ship was ended", *left,
                        kOwnRuntimeWait.count()));
      }
    }
    opened = std::move(*open);
  }
  unregister_ship(pier_path, state);
  if (!platform::metadata_readable(folder)) return {};
  if (!opened) {
    // A file at the pier path: the opening says why it is no folder to delete.
    auto open = platform::open_folder(folder);
    if (!open) return failed(open.error());
    opened = std::move(*open);
  }
  // `.urb` goes last: a deletion that stops half way leaves a pier, which can be booted or
  // deleted again.
  if (auto removed = platform::remove_open_folder(std::move(*opened), ".urb"); !removed) {
    return failed(removed.error());
  }
  return {};
}

std::expected<void, std::string> set_server_nickname(const std::string& pier_path,
                                                     const std::string& nickname,
                                                     const state::AppHandle& app,
                                                     state::ShipState& state) {
  static const DisplaySetting kNickname{kMaxNicknameChars, "Nickname must be 80 characters or less",
                                        &state::ShipInfo::nickname,
                                        state::events::ship_nickname_updated};
  return set_display_setting(kNickname, pier_path, nickname, app, state);
}

std::expected<void, std::string> set_ship_icon(const std::string& pier_path,
                                               const std::string& ship_icon,
                                               const state::AppHandle& app,
                                               state::ShipState& state) {
  static const DisplaySetting kIcon{kMaxShipIconChars,
                                    "Ship icon path must be 256 characters or less",
                                    &state::ShipInfo::ship_icon, state::events::ship_icon_updated};
  return set_display_setting(kIcon, pier_path, ship_icon, app, state);
}

std::vector<state::ShipInfo> get_running_ships(state::ShipState& state) {
  return *state.ship_records.lock();
}

std::expected<void, std::string> send_dojo(const std::string& pier_path, const std::string& command,
                                           state::ShipState& state) {
  auto channels = state.stdin_channels.lock();
  for (const auto& channel : *channels) {
    if (channel.pier_path != pier_path) continue;
    if (!channel.sender.send(command)) return std::unexpected("sending on a closed channel");
    return {};
  }
  return std::unexpected("No ship running at that path");
}

}  // namespace zorvek::ships

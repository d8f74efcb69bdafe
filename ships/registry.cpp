#include "ships/registry.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/app_folders.hpp"
#include "platform/file_status.hpp"
#include "platform/remove_tree.hpp"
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
  const auto target = spelled(pier);
  if (!target.has_relative_path() || same(target, target.root_path())) {
    return "the root of a file system";
  }
  if (home && same(target, spelled(*home))) return "the home folder";
  for (auto folder = spelled(data_dir);; folder = folder.parent_path()) {
    if (same(target, folder)) return "the program's data folder or a folder that holds it";
    if (!folder.has_relative_path()) break;
  }
  return std::nullopt;
}

std::expected<void, std::string> delete_ship(const std::string& pier_path,
                                             state::ShipState& state) {
  // A damaged or hand-made record must never take the user's data, home or drive with it.
  if (auto why =
          deletion_refusal(base::path_from_utf8(pier_path), state.data_dir, platform::home_dir())) {
    return std::unexpected(fmt::format("Refusing to delete {}: it is {}", pier_path, *why));
  }
  if (unregister_ship(pier_path, state) == 0) return {};
  const auto pier = base::path_from_utf8(pier_path);
  if (!platform::metadata_readable(pier)) return {};
  if (auto removed = platform::remove_dir_all(pier); !removed) {
    return std::unexpected(fmt::format("Failed to delete pier: {}", removed.error()));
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

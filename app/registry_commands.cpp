#include "app/registry_commands.hpp"

#include <fmt/format.h>

#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/remove_tree.hpp"

namespace zorvek::app {

namespace {

using state::Json;

// Takes the pier out of all three lists; answers how many ship records went with it.
std::size_t unregister_ship(const std::string& pier_path, state::ShipState& state) {
  {
    auto running = state.running_ships.lock();
    for (auto it = running->begin(); it != running->end(); ++it) {
      if (it->pier_path != pier_path) continue;
      state::RunningShip entry = std::move(*it);
      running->erase(it);
      // The lock stays held while the process is killed and reaped, so a start or stop of the
      // same pier waits for it. Dropping the entry closes its handles.
      if (entry.child) (void)state::kill_child_process(*entry.child);
      break;
    }
  }
  {
    auto channels = state.stdin_channels.lock();
    std::erase_if(*channels,
                  [&](const state::StdinChannel& c) { return c.pier_path == pier_path; });
  }
  std::size_t removed = 0;
  {
    auto ships = state.ship_records.lock();
    removed =
        std::erase_if(*ships, [&](const state::ShipInfo& s) { return s.pier_path == pier_path; });
  }
  (void)state::save_ships(state);
  return removed;
}

struct DisplaySetting {
  std::size_t max_chars;
  const char* too_long;
  std::string state::ShipInfo::*field;
  const char* event;
  const char* payload_key;
};

CommandResult set_display_setting(const DisplaySetting& setting, const std::string& pier_path,
                                  const std::string& value, const state::AppHandle& app,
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
  Json payload = Json::object();
  payload["pier_path"] = pier_path;
  payload[setting.payload_key] = trimmed;
  app.emit(setting.event, payload);
  return Json(nullptr);
}

}  // namespace

CommandResult remove_ship(const std::string& pier_path, state::ShipState& state) {
  unregister_ship(pier_path, state);
  return Json(nullptr);
}

CommandResult delete_ship(const std::string& pier_path, state::ShipState& state) {
  if (unregister_ship(pier_path, state) == 0) return Json(nullptr);
  const auto pier = base::path_from_utf8(pier_path);
  std::error_code ec;
  (void)std::filesystem::status(pier, ec);
  if (ec) return Json(nullptr);
  if (auto removed = platform::remove_dir_all(pier); !removed) {
    return std::unexpected(fmt::format("Failed to delete pier: {}", removed.error()));
  }
  return Json(nullptr);
}

CommandResult set_server_nickname(const std::string& pier_path, const std::string& nickname,
                                  const state::AppHandle& app, state::ShipState& state) {
  static const DisplaySetting kNickname{kMaxNicknameChars, "Nickname must be 80 characters or less",
                                        &state::ShipInfo::nickname, "ship-nickname-updated",
                                        "nickname"};
  return set_display_setting(kNickname, pier_path, nickname, app, state);
}

CommandResult set_ship_icon(const std::string& pier_path, const std::string& ship_icon,
                            const state::AppHandle& app, state::ShipState& state) {
  static const DisplaySetting kIcon{kMaxShipIconChars,
                                    "Ship icon path must be 256 characters or less",
                                    &state::ShipInfo::ship_icon, "ship-icon-updated", "ship_icon"};
  return set_display_setting(kIcon, pier_path, ship_icon, app, state);
}

CommandResult is_ship_running(const std::string& pier_path, state::ShipState& state) {
  auto running = state.running_ships.lock();
  for (const auto& entry : *running) {
    if (entry.pier_path == pier_path) return Json(true);
  }
  return Json(false);
}

CommandResult get_running_ships(state::ShipState& state) {
  std::vector<state::ShipInfo> copy = *state.ship_records.lock();
  Json list = Json::array();
  for (const auto& ship : copy) list.push_back(state::ship_info_to_json(ship));
  return list;
}

CommandResult get_platform_info() {
#ifdef _WIN32
  constexpr const char* kOs = "windows";
#else
  constexpr const char* kOs = "linux";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  constexpr const char* kArch = "aarch64";
#else
  constexpr const char* kArch = "unknown";
#endif
  Json info = Json::object();
  info["os"] = kOs;
  info["arch"] = kArch;
  // The runtime archives the program unpacks exist for x86-64 Windows and Linux.
  info["supported"] = std::string_view(kArch) == "x86_64";
  return info;
}

CommandResult send_dojo(const std::string& pier_path, const std::string& command,
                        state::ShipState& state) {
  auto channels = state.stdin_channels.lock();
  for (const auto& channel : *channels) {
    if (channel.pier_path != pier_path) continue;
    if (!channel.sender.send(command)) return std::unexpected("sending on a closed channel");
    return Json(nullptr);
  }
  return std::unexpected("No ship running at that path");
}

}  // namespace zorvek::app

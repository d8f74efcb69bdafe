// The commands that manage the list of known ships and a ship's display settings (their rows
// are at the end of app/registry_commands.cpp).
//
// Every ship is found by its pier path exactly as the page sent it: byte for byte, no trimming,
// no case folding, no separator changes. Each command holds at most one `ShipState` lock at a
// time and calls `save_ships` with none held.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/call.hpp"
#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::app {

inline constexpr std::size_t kMaxNicknameChars = 80;
inline constexpr std::size_t kMaxShipIconChars = 256;

// Kills and drops the pier's runtime, stdin channel and records, saves the ships file (its
// result ignored) and replies null, also when nothing had that pier path.
CommandResult remove_ship(const std::string& pier_path, state::ShipState& state);

// `remove_ship`, then deletes the pier folder, but only when a record with exactly that pier
// path was removed: a path the registry never held is never deleted. A pier path that is a file
// system's root, the home folder, the data folder or one of its ancestors is refused before
// anything changes.
CommandResult delete_ship(const std::string& pier_path, state::ShipState& state);

// Why `pier` must not be deleted (the words after "it is"), or nothing. Paths are compared as
// the places they name: links, letter case and spelling do not count.
[[nodiscard]] std::optional<std::string> deletion_refusal(
    const std::filesystem::path& pier, const std::filesystem::path& data_dir,
    const std::optional<std::filesystem::path>& home);

CommandResult set_server_nickname(const std::string& pier_path, const std::string& nickname,
                                  const state::AppHandle& app, state::ShipState& state);
CommandResult set_ship_icon(const std::string& pier_path, const std::string& ship_icon,
                            const state::AppHandle& app, state::ShipState& state);

CommandResult is_ship_running(const std::string& pier_path, state::ShipState& state);
// Every known ship, whatever its status.
CommandResult get_running_ships(state::ShipState& state);
// The platform this program was built for.
CommandResult get_platform_info();
// Queues the text for the ship's stdin feeder, unchanged; does not wait for the runtime.
CommandResult send_dojo(const std::string& pier_path, const std::string& command,
                        state::ShipState& state);

}  // namespace zorvek::app

// The list of known ships and each ship's display settings: taking a ship out of the list,
// deleting its pier, its nickname and icon, the list itself, and the text sent to its dojo.
//
//   ships::remove_ship(pier_path, state);                 // always done, also for an unknown pier
//   auto deleted = ships::delete_ship(pier_path, state);  // "Refusing to delete {}: ...", ...
//   auto named = ships::set_server_nickname(pier_path, " home ", app, state);   // stores "home"
//
// Every ship is found by its pier path exactly as the page sent it: byte for byte, no trimming,
// no case folding, no separator changes. Each function holds at most one `ShipState` lock at a
// time and calls `save_ships` with none held.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

inline constexpr std::size_t kMaxNicknameChars = 80;
inline constexpr std::size_t kMaxShipIconChars = 256;

// Kills and drops the pier's runtime, stdin channel and records and saves the ships file (its
// result ignored), also when nothing had that pier path.
void remove_ship(const std::string& pier_path, state::ShipState& state);

// `remove_ship`, then deletes the pier folder, but only when a record with exactly that pier
// path was removed: a path the registry never held is never deleted. The folder deleted is the
// one the pier path leads to with every link and `..` resolved by the system, itself and never
// through a link; the walk stays on the folder's file system and removes `.urb` last, so a
// deletion that fails half way leaves a pier. Every refusal is judged before anything changes
// (the record, the ships file, the folder and the ship's runtime stay):
//   - "Refusing to delete {}: its path cannot be resolved ({})" (a link loop, a link it may not
//     follow, a missing part before `..`);
//   - "Refusing to delete {}: it is {}" when the folder is a file system's root, the home folder,
//     the data folder or a folder that holds one of them, or "it is not a pier (it holds no .urb
//     folder)";
//   - "Refusing to delete {}: a start of {} is under way" while a start of a pier at or inside
//     the folder runs (it may be fetching its runtime: the deletion never waits for it);
//   - "Maintenance already running for {}" while maintenance works on the pier or a pier inside
//     the folder;
//   - "Refusing to delete {}: it holds the known pier {}" for another record's pier inside it;
//   - "Refusing to delete {}: another file system is mounted at {}";
//   - "Refusing to delete {}: a runtime is running on {}" when any runtime but the ship's own
//     registered one and what that started works at or inside the folder: a runtime of this pier
//     under another record or spelling, of a pier inside, one a lock inside names, or one whose
//     arguments or working folder lie inside (ships/pier_runtimes.hpp's `runtimes_within`).
//     Programs that are no runtime do not count.
// Only then is the ship's own runtime ended; "Refusing to delete {}: its runtime's process {}
// still runs {} s after the ship was ended" when what it started has not ended within a few
// seconds. While the checks and the deletion run, no start of a pier at or inside the folder
// begins. A file at the pier path is not deleted: "Failed to delete pier: {}", as for a failed
// deletion.
[[nodiscard]] std::expected<void, std::string> delete_ship(const std::string& pier_path,
                                                           state::ShipState& state);

// Why `pier` must not be deleted (the words after "it is"), or nothing. Paths are compared as
// the places they name: links, letter case and spelling do not count.
[[nodiscard]] std::optional<std::string> deletion_refusal(
    const std::filesystem::path& pier, const std::filesystem::path& data_dir,
    const std::optional<std::filesystem::path>& home);

// Store the trimmed text in the ship's record, save the ships file and send the update event.
// Fail, having changed nothing, when the trimmed text is too long or no ship has that pier path
// ("No server found at that path"); fail with the save's error, the change kept in memory and
// no event sent, when the ships file cannot be written.
[[nodiscard]] std::expected<void, std::string> set_server_nickname(const std::string& pier_path,
                                                                   const std::string& nickname,
                                                                   const state::AppHandle& app,
                                                                   state::ShipState& state);
[[nodiscard]] std::expected<void, std::string> set_ship_icon(const std::string& pier_path,
                                                             const std::string& ship_icon,
                                                             const state::AppHandle& app,
                                                             state::ShipState& state);

// Every known ship, whatever its status.
[[nodiscard]] std::vector<state::ShipInfo> get_running_ships(state::ShipState& state);

// Queues the text for the ship's stdin feeder, unchanged; does not wait for the runtime. Fails
// with "No ship running at that path" or "sending on a closed channel".
[[nodiscard]] std::expected<void, std::string> send_dojo(const std::string& pier_path,
                                                         const std::string& command,
                                                         state::ShipState& state);

}  // namespace zorvek::ships

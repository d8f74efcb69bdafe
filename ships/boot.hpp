// The two boots the page starts as tasks: an existing pier the user picked, and a first boot from
// a key file. Both make sure the runtime lies beside the pier (fetching it when it does not),
// copy the click files in, start the runtime without a console window and register the ship as
// `start_ship` does.
//
//   auto booted = ships::boot_existing("/home/me/ships/zod", std::nullopt, app, app.state());
//   auto booted = ships::boot_key("/home/me/zod-1.key", "/home/me/ships", "32", app, state);
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// Failures in the order checked: "Invalid loom size: {}", "Pier not found at {}", "Maintenance
// already running for {}" or "{} is being deleted" (the pier path), "Could not determine parent
// directory of pier", the runtime fetch's error, "Could not determine ship name from pier path",
// "{} is already running" (or the two refusals before, met again), "Failed to launch urbit: {}".
// The click files go in once the pier is the start's.
[[nodiscard]] std::expected<void, std::string> boot_existing(
    const std::string& pier_path, const std::optional<std::string>& loom_size,
    const state::AppHandle& app, state::ShipState& state);

// Failures in the order checked: "Invalid loom size: {}", "Key file not found at {}", "Pier
// directory not found at {}", "Maintenance already running for {}" (the pier path), "Failed to
// read key file: {}", "Key file is empty", "Could not
// determine ship name from key filename", "{} is already running", "Pier already exists at {}.
// Use 'Boot Existing Ship' to resume it.", the runtime fetch's error, "Failed to launch urbit:
// {}". The key goes to the runtime only, as `-k` and a private file that is deleted once the
// ship is live or its runtime has ended (see ships/key_file.hpp); never onto a command line,
// into a record, a log line, an event or an error.
[[nodiscard]] std::expected<void, std::string> boot_key(const std::string& key_file_path,
                                                        const std::string& pier_dir,
                                                        const std::optional<std::string>& loom_size,
                                                        const state::AppHandle& app,
                                                        state::ShipState& state);

}  // namespace zorvek::ships

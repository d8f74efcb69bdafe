// How much disk space a pier takes: measured, stored in the ship's record, saved and announced.
//
//   auto size = ships::refresh_ship_size(pier, app, state);   // "ship-size-updated" on success
//
// The measurement counts the length of every file below the pier and follows no link below it
// (platform/folder_size.hpp). It walks the disk with no lock held; the ships lock is taken only
// to store the size. Nothing is cached: every refresh walks the pier again.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "state/app_handle.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

// Measures the pier, stores the size in its first record, saves the ships file (its result
// ignored) and emits `ship-size-updated` {pierPath, pierSizeBytes}. Fails with "Pier path does
// not exist: {}", the walk's error text, or "No ship found at {}" (after measuring); the record
// is then left as it was.
[[nodiscard]] std::expected<std::uint64_t, std::string> refresh_ship_size(
    std::string_view pier_path, const state::AppHandle& app, state::ShipState& state);

// Refreshes every known pier in record order; one pier's failure neither stops the others nor
// is reported. Always succeeds.
std::expected<void, std::string> refresh_all_ship_sizes(const state::AppHandle& app,
                                                        state::ShipState& state);

}  // namespace zorvek::ships

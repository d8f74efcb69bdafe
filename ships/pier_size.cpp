/*
 * Refreshing one pier runs in a fixed order: check the path, walk the disk, store the total, save,
 * emit. A failure up to the storing returns early, so nothing is saved or announced. Refreshing
 * all piers repeats this for a copied list of paths.
 */
#include "ships/pier_size.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <vector>

#include "base/path_text.hpp"
#include "platform/file_status.hpp"
#include "platform/folder_size.hpp"
#include "state/events.hpp"

namespace zorvek::ships {

std::expected<std::uint64_t, std::string> refresh_ship_size(std::string_view pier_path,
                                                            const state::AppHandle& app,
                                                            state::ShipState& state) {
  const auto pier = base::path_from_utf8(pier_path);
  if (!platform::metadata_readable(pier)) {
    return std::unexpected(fmt::format("Pier path does not exist: {}", pier_path));
  }
  std::uint64_t total = 0;
  if (auto measured = platform::measure_directory_size(pier, total); !measured) {
    return std::unexpected(measured.error());
  }
  {
    // The record is looked up only after the walk, since the list may have changed meanwhile. The
    // block ends the lock before the save and the event.
    auto ships = state.ship_records.lock();
    auto* ship = state::find_ship(*ships, pier_path);
    if (!ship) return std::unexpected(fmt::format("No ship found at {}", pier_path));
    ship->pier_size_bytes = total;
  }
  state::save_ships_or_report(state);
  app.emit(state::events::ship_size_updated(pier_path, total));
  return total;
}

std::expected<void, std::string> refresh_all_ship_sizes(const state::AppHandle& app,
                                                        state::ShipState& state) {
  std::vector<std::string> piers;
  {
    // Copying the paths lets the lock go before refresh_ship_size takes it again for each pier.
    auto ships = state.ship_records.lock();
    for (const auto& ship : *ships) piers.push_back(ship.pier_path);
  }
  for (const auto& pier : piers) (void)refresh_ship_size(pier, app, state);
  return {};
}

}  // namespace zorvek::ships

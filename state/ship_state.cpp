/*
 * Loads the ships file into the shared state and writes it back, as a whole each time. A file that
 * could not be read is remembered by the loader, and a later save passes that note to the writer.
 */
#include "state/ship_state.hpp"

#include <fmt/format.h>

#include "platform/console.hpp"
#include "state/data_file.hpp"
#include "state/ships_file.hpp"

namespace zorvek::state {

ShipState::ShipState(std::filesystem::path data_folder, std::vector<ShipInfo> records)
    : data_dir(std::move(data_folder)), ship_records(std::move(records)) {}

ShipInfo* find_ship(std::vector<ShipInfo>& ships, std::string_view pier_path) {
  for (auto& ship : ships) {
    if (ship.pier_path == pier_path) return &ship;
  }
  return nullptr;
}

std::shared_ptr<ShipState> load_ship_state(const std::filesystem::path& data_folder,
                                           const std::function<ShipInfo(ShipInfo)>& reap) {
  const auto path = data_folder / kShipsFileName;
  auto read = read_record_file(path, parse_ships_file);
  std::vector<ShipInfo> records;
  if (read) records = std::move(*read);
  for (auto& record : records) {
    // An empty `reap` leaves the records as they were read.
    if (reap) record = reap(std::move(record));
  }
  auto state = std::make_shared<ShipState>(data_folder, std::move(records));
  if (!read) state->unreadable_ships_file_.remember(path);
  return state;
}

std::expected<void, std::string> save_ships(ShipState& state) {
  // Taken before the copy: if it came after, a save with an older copy could write last and undo a
  // newer one.
  std::lock_guard save_lock(state.save_mutex_);
  // The ships lock ends with this statement, so others can use the list during the slow write.
  std::vector<ShipInfo> copy = *state.ship_records.lock();
  auto text = format_ships_file(copy);
  if (!text) return std::unexpected(text.error());
  return write_record_file(state.data_dir, kShipsFileName, *text, state.unreadable_ships_file_,
                           "ships");
}

void save_ships_or_report(ShipState& state) {
  if (auto saved = save_ships(state); !saved) {
    platform::write_stderr(
        fmt::format("[zorvek] Failed to save the ships file: {}\n", saved.error()));
  }
}

}  // namespace zorvek::state

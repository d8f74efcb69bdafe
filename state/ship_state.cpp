#include "state/ship_state.hpp"

#include <fmt/format.h>

#include "platform/atomic_file.hpp"
#include "platform/console.hpp"
#include "platform/file_status.hpp"
#include "platform/os_error.hpp"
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
  std::vector<ShipInfo> records;
  bool unreadable = false;
  if (platform::metadata_readable(path)) {
    auto text = read_data_file(path);
    auto parsed = text ? parse_ships_file(*text) : Read<std::vector<ShipInfo>>(std::unexpected(""));
    if (parsed) {
      records = std::move(*parsed);
    } else {
      unreadable = true;
    }
  }
  for (auto& record : records) {
    if (reap) record = reap(std::move(record));
  }
  auto state = std::make_shared<ShipState>(data_folder, std::move(records));
  if (unreadable) state->unreadable_ships_file_.remember(path);
  return state;
}

std::expected<void, std::string> save_ships(ShipState& state) {
  std::lock_guard save_lock(state.save_mutex_);
  std::vector<ShipInfo> copy = *state.ship_records.lock();
  auto text = format_ships_file(copy);
  if (!text) return std::unexpected(text.error());
  std::error_code ec;
  std::filesystem::create_directories(state.data_dir, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  const auto path = state.data_dir / kShipsFileName;
  if (auto kept = state.unreadable_ships_file_.keep_aside("ships"); !kept) {
    return std::unexpected(kept.error());
  }
  return platform::write_file_atomic(path, *text);
}

void save_ships_or_report(ShipState& state) {
  if (auto saved = save_ships(state); !saved) {
    platform::write_stderr(
        fmt::format("[zorvek] Failed to save the ships file: {}\n", saved.error()));
  }
}

}  // namespace zorvek::state

#include "state/ship_state.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/path_text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/os_error.hpp"
#include "state/ships_file.hpp"

namespace zorvek::state {

namespace {

void print_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

// Copies an unreadable ships file to a name of its own beside it.
std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& file) {
  const auto stamp = platform::unix_seconds();
  for (int attempt = 0;; ++attempt) {
    const auto base = base::path_to_utf8(file.filename());
    auto name = attempt == 0 ? fmt::format("{}.unreadable-{}", base, stamp)
                             : fmt::format("{}.unreadable-{}-{}", base, stamp, attempt);
    auto copy = file.parent_path() / base::path_from_utf8(name);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec)) continue;
    std::filesystem::copy_file(file, copy, ec);
    if (ec) return std::unexpected(platform::os_error_text(ec));
    return copy;
  }
}

}  // namespace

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
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  if (!ec) {
    auto text = read_whole_file(path);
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
  if (unreadable) state->unreadable_ships_file_ = path;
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
  if (state.unreadable_ships_file_ && !std::filesystem::exists(*state.unreadable_ships_file_, ec)) {
    state.unreadable_ships_file_.reset();
  }
  if (state.unreadable_ships_file_) {
    // Replacing a file we could not read would lose whatever the user had in it.
    auto kept = keep_aside(*state.unreadable_ships_file_);
    if (!kept) {
      print_line(fmt::format("[zorvek] Failed to keep a copy of the unreadable ships file: {}",
                             kept.error()));
      return std::unexpected(kept.error());
    }
    print_line(fmt::format("[zorvek] The ships file could not be read; a copy was kept at {}",
                           base::path_to_utf8(*kept)));
    state.unreadable_ships_file_.reset();
  }
  return platform::write_file_atomic(path, *text);
}

}  // namespace zorvek::state

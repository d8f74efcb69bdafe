/*
 * Answers start-up's hooks without touching any argument; `{}` in the two `expected` results means
 * success, not an empty error.
 */
#include "app/maintenance_hooks.hpp"

namespace zorvek::app {

std::expected<void, std::string> load_schedules_hook(state::ShipState&) {
  return {};
}

void start_scheduler_hook(const state::AppHandle&) {}

std::expected<void, std::string> refresh_all_ship_sizes_hook(const state::AppHandle&,
                                                             state::ShipState&) {
  return {};
}

}  // namespace zorvek::app

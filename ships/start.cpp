/*
 * Starts a ship in two steps. start_ship checks the loom size and name and joins the pier path;
 * start_pier, which trusts its caller for those checks, reserves the pier, builds a LaunchPlan and
 * passes it to launch_ship. Errors from any step are returned unchanged.
 */
#include "ships/start.hpp"

#include "base/path_text.hpp"
#include "platform/file_status.hpp"
#include "ships/launch.hpp"

namespace zorvek::ships {

std::expected<void, std::string> start_ship(const std::string& binary_path,
                                            const std::string& pier_folder,
                                            const std::string& ship_name,
                                            const std::optional<std::string>& loom_size,
                                            const state::AppHandle& app, state::ShipState& state) {
  // Both checks come before anything is reserved, so a bad argument leaves no trace.
  auto loom = validate_loom_size(loom_size);
  if (!loom) return std::unexpected(loom.error());
  if (auto named = check_ship_name(ship_name); !named) return named;
  return start_pier(binary_path, PierPlace{pier_folder, ship_name},
                    join_pier_path(pier_folder, ship_name), *loom, app, state);
}

std::expected<void, std::string> start_pier(const std::string& binary_path, const PierPlace& place,
                                            const std::string& pier_path,
                                            const std::optional<std::string>& loom,
                                            const state::AppHandle& app, state::ShipState& state,
                                            const MaintenanceHold* through) {
  // Taken before the disk is looked at and kept in scope until launch_ship has returned, so the
  // choice below and the launch both happen under the reservation.
  auto held = reserve_pier(state, pier_path, place.name, binary_path, through);
  if (!held) return std::unexpected(held.error());

  LaunchPlan plan;
  plan.pier_path = pier_path;
  if (!platform::metadata_readable(base::path_from_utf8(pier_path))) {
    // A new comet: the runtime creates the pier under the ship name in its working folder. The
    // loom size is only stored; a first boot runs with the runtime's default.
    plan.argv = {binary_path, "-c", place.name, "-t"};
    // "-c zod" is relative, so this folder decides where the pier appears: "/ships" gives
    // "/ships/zod".
    plan.working_dir = base::path_from_utf8(place.folder);
  } else {
    plan.argv = existing_pier_argv(pier_path, binary_path, loom);
  }
  // Set for both branches, though only an existing pier's arguments are built with it.
  plan.loom_size = loom;
  plan.ship_name = place.name;
  plan.binary_path = binary_path;
  plan.refresh_size = true;
  plan.seed = LaunchPlan::Seed::IfAppended;
  auto launched = launch_ship(plan, app, state);
  if (!launched) return std::unexpected(launched.error());
  return {};
}

}  // namespace zorvek::ships

#include "ships/boot.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "channels/click.hpp"
#include "platform/file_status.hpp"
#include "platform/runtime_names.hpp"
#include "ships/key_file.hpp"
#include "ships/launch.hpp"
#include "ships/pier_identity.hpp"
#include "ships/pier_owner.hpp"
#include "ships/runtime_fetch.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

// The program only copies the click files; it never reads them. A copy that fails is skipped.
void copy_click_files(const fs::path& into) {
  const fs::path resources(channels::kDevelopmentResourcesDir);
  for (const char* name : {"click", "click-format"}) {
    std::error_code ec;
    fs::copy_file(resources / name, into / name, fs::copy_options::overwrite_existing, ec);
  }
}

std::string stopped_while_starting(std::string_view ship_name) {
  return fmt::format("{} was stopped before it started", ship_name);
}

// After the fetch: a stop that came meanwhile ends the start, and the pier must still be there.
std::expected<void, std::string> still_wanted(const PierReservation& held, const fs::path& pier,
                                              const std::string& pier_path,
                                              std::string_view ship_name) {
  if (held.stopped()) return std::unexpected(stopped_while_starting(ship_name));
  if (!platform::metadata_readable(pier)) {
    return std::unexpected(fmt::format("Pier not found at {}", pier_path));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> boot_existing(const std::string& pier_path,
                                               const std::optional<std::string>& loom_size,
                                               const state::AppHandle& app,
                                               state::ShipState& state) {
  auto loom = validate_loom_size(loom_size);
  if (!loom) return std::unexpected(loom.error());
  const fs::path pier = base::path_from_utf8(pier_path);
  if (!platform::metadata_readable(pier)) {
    return std::unexpected(fmt::format("Pier not found at {}", pier_path));
  }
  // Maintenance refuses before anything changes: no click file, no download.
  if (auto free = refuse_if_held(pier_path); !free) return free;
  // "C:\Ships\zod\" and "C:\Ships\zod" both name zod in C:\Ships.
  const auto place = pier_place(pier_path);
  if (!place) return std::unexpected("Could not determine parent directory of pier");
  const std::string& ship_name = place->name;
  if (ship_name.empty() || !base::is_valid_utf8(ship_name)) {
    return std::unexpected("Could not determine ship name from pier path");
  }
  const fs::path folder = base::path_from_utf8(place->folder);
  // Held from before the fetch to the launch: no deletion or second start gets in meanwhile.
  auto held = reserve_pier(state, pier_path, ship_name,
                           base::path_to_utf8(folder / platform::runtime_executable_name()));
  if (!held) return std::unexpected(held.error());
  auto runtime = ensure_runtime_executable(app, folder, pier_path);
  if (!runtime) return std::unexpected(runtime.error());
  if (auto go_on = still_wanted(**held, pier, pier_path, ship_name); !go_on) return go_on;
  // Written only once the pier is the start's: never into a folder a deletion is removing.
  copy_click_files(pier);

  LaunchPlan plan;
  plan.pier_path = pier_path;
  plan.argv = existing_pier_argv(pier_path, *runtime, *loom);
  plan.no_console_window = true;
  plan.loom_size = *loom;
  plan.ship_name = ship_name;
  plan.binary_path = *runtime;
  plan.seed = LaunchPlan::Seed::Never;
  auto launched = launch_ship(plan, app, state);
  if (!launched) return std::unexpected(launched.error());
  return {};
}

std::expected<void, std::string> boot_key(const std::string& key_file_path,
                                          const std::string& pier_dir,
                                          const std::optional<std::string>& loom_size,
                                          const state::AppHandle& app, state::ShipState& state) {
  auto loom = validate_loom_size(loom_size);
  if (!loom) return std::unexpected(loom.error());
  if (!platform::metadata_readable(base::path_from_utf8(key_file_path))) {
    return std::unexpected(fmt::format("Key file not found at {}", key_file_path));
  }
  const fs::path folder = base::path_from_utf8(pier_dir);
  if (!platform::metadata_readable(folder)) {
    return std::unexpected(fmt::format("Pier directory not found at {}", pier_dir));
  }
  // The name comes from the key file's name alone, so the pier is known before anything changes
  // and maintenance can refuse first; a missing name is reported in its own place below.
  const auto ship_name = ship_name_from_key_file(key_file_path);
  const std::string pier_path = ship_name ? join_pier_path(pier_dir, *ship_name) : std::string();
  if (ship_name) {
    if (auto free = refuse_if_held(pier_path); !free) return free;
  }
  auto key = read_key_text(key_file_path);
  if (!key) return std::unexpected(key.error());
  if (!ship_name) return std::unexpected("Could not determine ship name from key filename");
  // The runtime this boot would run is the one in the pier folder, fetched below if need be.
  // Held from before the fetch to the launch, as an existing pier's start is.
  auto held = reserve_pier(state, pier_path, *ship_name,
                           base::path_to_utf8(folder / platform::runtime_executable_name()));
  if (!held) return std::unexpected(held.error());
  if (platform::metadata_readable(base::path_from_utf8(pier_path))) {
    return std::unexpected(fmt::format(
        "Pier already exists at {}. Use 'Boot Existing Ship' to resume it.", pier_path));
  }
  copy_click_files(folder);
  auto runtime = ensure_runtime_executable(app, folder, std::nullopt);
  if (!runtime) return std::unexpected(runtime.error());
  if ((*held)->stopped()) return std::unexpected(stopped_while_starting(*ship_name));

  // The key reaches the runtime as a file only this user can read: a command line is open to
  // every local process for as long as the runtime runs.
  auto key_file = hand_key_to_runtime(*key);
  if (!key_file) {
    return std::unexpected(fmt::format("Failed to launch urbit: {}", key_file.error()));
  }
  LaunchPlan plan;
  plan.pier_path = pier_path;
  plan.argv = {*runtime, "-w",     *ship_name, "-k", base::path_to_utf8((*key_file)->path()),
               "-c",     pier_path};
  push_loom_args(plan.argv, *loom);
  plan.argv.push_back("-t");
  plan.no_console_window = true;
  plan.loom_size = *loom;
  plan.ship_name = *ship_name;
  plan.binary_path = *runtime;
  plan.always_append = true;
  plan.seed = LaunchPlan::Seed::Always;
  auto launched = launch_ship(plan, app, state);
  if (!launched) return std::unexpected(launched.error());
  keep_key_until_live(std::move(*key_file), *launched, pier_path, app);
  return {};
}

}  // namespace zorvek::ships

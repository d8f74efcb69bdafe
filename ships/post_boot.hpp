// The work a ship's standard-output watcher starts once the runtime reports itself up: the
// runtime version refresher after each web-live line, and the access-code and azimuth-name
// fetchers once the pier is live. Each starter runs its work on a detached thread of its own and
// returns at once; the work outlives the watcher.
//
// The watcher takes the starters as values so tests can see what it starts and with which port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "state/app_handle.hpp"

namespace zorvek::ships {

struct PostBootStarters {
  std::function<void(const state::AppHandle& app, const std::string& pier_path)> version_refresher;
  // The access-code fetcher first, then the azimuth-name fetcher, both with the lens port.
  std::function<void(const state::AppHandle& app, const std::string& pier_path,
                     std::uint16_t lens_port)>
      lens_fetchers;
};

// The starters of the running program.
[[nodiscard]] PostBootStarters post_boot_starters();

}  // namespace zorvek::ships

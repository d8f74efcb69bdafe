#include "ships/post_boot.hpp"

#include "channels/version.hpp"

namespace zorvek::ships {

PostBootStarters post_boot_starters() {
  PostBootStarters starters;
  starters.version_refresher = channels::start_version_refresher;
  // The lens client comes with the ship channels' next step; until then a booted ship has no
  // fetched access code or azimuth name.
  starters.lens_fetchers = [](const state::AppHandle&, const std::string&, std::uint16_t) {};
  return starters;
}

}  // namespace zorvek::ships

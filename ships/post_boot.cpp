#include "ships/post_boot.hpp"

namespace zorvek::ships {

PostBootStarters post_boot_starters() {
  PostBootStarters starters;
  // The version query and the lens client come with the ship channels; until then a booted ship
  // simply has no version refresh and no fetched access code or azimuth name.
  starters.version_refresher = [](const state::AppHandle&, const std::string&) {};
  starters.lens_fetchers = [](const state::AppHandle&, const std::string&, std::uint16_t) {};
  return starters;
}

}  // namespace zorvek::ships

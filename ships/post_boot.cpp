/*
 * Binds both starter slots to the channels functions, so callers get the real background work of
 * the program.
 */
#include "ships/post_boot.hpp"

#include "channels/lens.hpp"
#include "channels/version.hpp"

namespace zorvek::ships {

PostBootStarters post_boot_starters() {
  PostBootStarters starters;
  starters.version_refresher = channels::start_version_refresher;
  starters.lens_fetchers = channels::start_lens_fetchers;
  return starters;
}

}  // namespace zorvek::ships

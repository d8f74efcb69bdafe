/*
 * Builds the updater's options from the configuration and the program's path.
 */
#include "shell/updater_plugin.hpp"

#include "platform/runtime_names.hpp"
#include "updater/update_offer.hpp"

namespace zorvek::shell {

updater::UpdaterOptions updater_options(const AppContext& context,
                                        const std::filesystem::path& program) {
  const UpdaterSettings& settings = context.config.updater;
  // The configured version is used twice, in the endpoint and as the current version, so the two
  // cannot differ.
  return {updater::fill_endpoint(settings.endpoint, platform::build_os(), platform::build_arch(),
                                 context.config.version),
          settings.pubkey, context.config.version, program};
}

}  // namespace zorvek::shell

#include "shell/config/app_context.hpp"

#include "shell/config/window_icon.hpp"

#ifndef ZORVEK_UPDATE_HOST
#error "ZORVEK_UPDATE_HOST is set by the build"
#endif
#ifndef ZORVEK_UPDATE_PUBKEY
#error "ZORVEK_UPDATE_PUBKEY is set by the build"
#endif
#ifndef ZORVEK_VERSION
#error "ZORVEK_VERSION is set by the build"
#endif

namespace zorvek::shell {

AppContext build_app_context(const web::AssetTable& assets) {
  AppContext context;
  context.config.version = ZORVEK_VERSION;
  context.config.identifier = "com.ostrivane.zorvek";
  context.config.window.title = "Zorvek";
  context.config.updater.endpoint =
      std::string(ZORVEK_UPDATE_HOST) + "/updates/{{target}}/{{arch}}/{{current_version}}";
  // The public half of the update key pair. Only packages signed with its secret half are ever
  // installed.
  context.config.updater.pubkey = ZORVEK_UPDATE_PUBKEY;
  context.permissions = default_permission_list();
  context.window_icon = &window_icon_rgba();
  context.assets = &assets;
  return context;
}

}  // namespace zorvek::shell

/*
 * Checks the options built from the program's own configuration: endpoint, version, install path
 * and key.
 */
#include "shell/updater_plugin.hpp"

#include <gtest/gtest.h>

#include "updater/minisign.hpp"

namespace zorvek::shell {
namespace {

TEST(UpdaterOptions, AskForThisSystemAndVersionWithTheBuiltInKey) {
  // An empty asset table is enough, since these options take nothing from the page files.
  const web::AssetTable none{};
  const auto options = updater_options(build_app_context(none), "/opt/zorvek");
  // Holds for a Linux x86_64 build at version 0.1.0; a new version number must be changed here and
  // below.
  EXPECT_TRUE(options.endpoint.ends_with("/updates/linux/x86_64/0.1.0")) << options.endpoint;
  // Plain http passes only for an address beginning with "127.", the local machine.
  EXPECT_TRUE(options.endpoint.starts_with("https://") ||
              options.endpoint.starts_with("http://127."))
      << options.endpoint;
  EXPECT_EQ(options.current_version, "0.1.0");
  EXPECT_EQ(options.install_path, "/opt/zorvek");
  // The built-in key is a well-formed minisign key.
  EXPECT_TRUE(updater::decode_public_key_setting(options.pubkey).has_value());
}

}  // namespace
}  // namespace zorvek::shell

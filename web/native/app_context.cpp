/*
 * Assembles the application's fixed configuration, package data, permissions, icon and assets into
 * one AppContext, and reads the updater's settings back out of it. The build must define
 * ZORVEK_UPDATE_HOST as a string, which becomes the start of the update address.
 */
#include "web/native/app_context.hpp"

#include "web/native/window_icon.hpp"

#ifndef ZORVEK_UPDATE_HOST
#error "ZORVEK_UPDATE_HOST is set by the build"
#endif

namespace zorvek::web {
namespace {

// Has to stay a valid semantic version: `build_app_context` parses it and calls `value()`, which
// throws when parsing fails.
constexpr std::string_view kVersion = "0.1.0";

// The public half of the maker's update key pair (minisign, Ed25519). Only packages signed with
// its secret half are ever installed.
constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUE4MzAyQzg0REZDNDA3OApS"
    "V1I0UVB4TnlBS0RtaWVxTnJGYU9MVDJTb3VwazVLaFpoMEEyNTJaQmJweDNUbzlJSlgrdXJJQQo=";

}  // namespace

AppContext build_app_context(const AssetTable& assets) {
  AppConfiguration config;
  config.product_name = "Zorvek";
  config.version = std::string(kVersion);
  config.identifier = "com.ostrivane.zorvek";
  WindowSettings window;
  window.title = "Zorvek";
  config.windows.push_back(window);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico"};
  nlohmann::ordered_json updater;
  // The placeholders are stored unfilled; `fill_endpoint` replaces these same three.
  updater["endpoints"] = nlohmann::ordered_json::array(
      {std::string(ZORVEK_UPDATE_HOST) + "/updates/{{target}}/{{arch}}/{{current_version}}"});
  updater["pubkey"] = std::string(kUpdaterPubkey);
  config.plugins.emplace("updater", std::move(updater));

  PackageInfo package;
  package.name = "Zorvek";
  package.version = parse_semver(kVersion).value();
  package.authors = "you";
  package.description = "Runs and looks after Urbit ships on this machine";
  package.crate_name = "zorvek";

  AppContext context;
  context.config = std::move(config);
  context.package = std::move(package);
  context.permissions = default_permission_list();
  context.window_icon = &window_icon_rgba();
  // Only the address is kept, so the caller's table must outlive the context.
  context.assets = &assets;
  return context;
}

// Uses the first endpoint only. `at` throws if the plugin entry or one of its members is missing.
UpdaterSettings updater_settings(const AppContext& context) {
  const auto& updater = context.config.plugins.at("updater");
  return {updater.at("endpoints").at(0).get<std::string>(),
          updater.at("pubkey").get<std::string>()};
}

}  // namespace zorvek::web

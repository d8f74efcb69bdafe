// Everything the window shell starts with, compiled in: the configuration (version, identifier,
// the one window, the updater's endpoint and key), the window icon, the page files and the
// permission list. Nothing here is read from disk and nothing changes while the program runs.
//
// The version is the project's (CMake's project version); the update host and the updater's
// public key are build settings (ZORVEK_UPDATE_HOST, ZORVEK_UPDATE_PUBKEY).
//
//   AppContext context = build_app_context(embedded_asset_table());
//   const WindowSettings& window = context.config.window;
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "shell/config/permissions.hpp"
#include "web/native/asset_table.hpp"

namespace zorvek::shell {

struct WindowSettings {
  // The name the permission list gives the window.
  std::string label = "main";
  // The page file the window opens.
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  bool resizable = true;
  bool decorations = true;
};

// The updater's settings.
struct UpdaterSettings {
  std::string endpoint;  // the path template filled in by the updater
  std::string pubkey;    // 152 base64 characters
};

struct AppConfiguration {
  std::string version;
  // Names the folders where the page's own storage is kept.
  std::string identifier;
  WindowSettings window;
  UpdaterSettings updater;
};

struct AppContext {
  AppConfiguration config;
  const std::array<std::uint8_t, 4096>* window_icon = nullptr;  // 32 x 32 RGBA
  const web::AssetTable* assets = nullptr;
  PermissionList permissions;
};

[[nodiscard]] AppContext build_app_context(const web::AssetTable& assets);

}  // namespace zorvek::shell

// Everything the window shell starts with, compiled in: the configuration (names, version,
// identifier, the one window, the updater's endpoint and key), the package information, the
// window icon, the page files and the permission list. Nothing here is read from disk and
// nothing changes while the program runs.
//
//   AppContext context = build_app_context(embedded_asset_table());
//   const WindowSettings& window = context.config.windows.front();
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "web/native/asset_table.hpp"
#include "web/native/permissions.hpp"
#include "web/native/update_offer.hpp"

namespace zorvek::web {

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  bool centered = false;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  // Files dropped on the window go to the shell; the page never navigates to them.
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool incognito = false;
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  // No content security policy: the page files are served without one.
  std::optional<std::string> csp;
  std::uint16_t dev_server_port = 1420;
  std::string frontend_dist = "../dist";
  std::vector<std::string> bundle_icons;
  // Plug-in name to its settings; only `updater` has any: {"endpoints": [...], "pubkey": "..."}.
  std::map<std::string, nlohmann::ordered_json> plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct AppContext {
  AppConfiguration config;
  PackageInfo package;
  const std::array<std::uint8_t, 4096>* window_icon = nullptr;  // 32 x 32 RGBA
  const AssetTable* assets = nullptr;
  PermissionList permissions;
};

// The updater's settings as the configuration holds them.
struct UpdaterSettings {
  std::string endpoint;  // the path template filled in by the updater
  std::string pubkey;    // 152 base64 characters
};

[[nodiscard]] AppContext build_app_context(const AssetTable& assets);

// The `updater` entry of the context's plug-in settings.
[[nodiscard]] UpdaterSettings updater_settings(const AppContext& context);

}  // namespace zorvek::web

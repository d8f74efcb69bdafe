// The page files and the injected bridge script, generated at build time from the page's build
// output, the ship-icon pictures and web/inject (Linux tree only).
#pragma once

#include <string_view>

#include "web/native/asset_table.hpp"

namespace zorvek::web {

[[nodiscard]] const AssetTable& embedded_asset_table();

// The script run at document start in the window's main frame: it gives the page its bridge.
[[nodiscard]] std::string_view bridge_script();

}  // namespace zorvek::web

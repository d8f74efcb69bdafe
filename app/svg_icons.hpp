// The SVG pictures the page may offer as ship icons: every *.svg file under a folder named
// "public" near the working folder, the executable and the resources folder, as paths of the
// page's own origin ("/1F680.svg", "/emoji/red/heart.svg"), sorted by bytes, without repeats.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "state/app_handle.hpp"

namespace zorvek::app {

// Appends "public" under `base` and under up to five of its ancestors, nearest first, skipping
// paths already in the list.
void find_public_icon_dirs(const std::filesystem::path& base,
                           std::vector<std::filesystem::path>& candidates);

// Appends the SVG files under `folder`; `prefix` is the chain of sub-folder names above it.
// Missing folders and ones that may not be listed add nothing; any other error is returned.
[[nodiscard]] std::expected<void, std::string> collect_svg_icons(
    const std::filesystem::path& folder, const std::string& prefix,
    std::vector<std::string>& icons);

// The `list_public_svg_icons` command.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> list_public_svg_icons(
    const state::AppHandle& app);

}  // namespace zorvek::app

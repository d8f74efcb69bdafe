// Making sure a folder holds the runtime before a boot starts it.
//
//   auto runtime = ships::ensure_runtime_executable(app, parent, pier_path);   // ".../urbit"
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "state/app_handle.hpp"

namespace zorvek::ships {

// The runtime executable in `folder` as text. When it is not there, the release archive is
// fetched in one piece (no progress events) and the runtime unpacked into `folder`, announced by
// the `ship-log` lines "[zorvek] urbit binary not found in {}, downloading for {}/{}…" and
// "[zorvek] urbit binary downloaded and ready.", which carry `pier_path` when one is given.
// Errors: the HTTP client's text, "Failed to download urbit binary: HTTP {code} {reason}", the
// unpacker's text. A failed fetch writes no line of its own.
[[nodiscard]] std::expected<std::string, std::string> ensure_runtime_executable(
    const state::AppHandle& app, const std::filesystem::path& folder,
    const std::optional<std::string>& pier_path);

}  // namespace zorvek::ships

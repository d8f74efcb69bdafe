// Where the program keeps its per-user data.
//
//   auto base = platform::roaming_app_data_dir();   // nothing when it cannot be resolved
#pragma once

#include <filesystem>
#include <optional>

namespace zorvek::platform {

// The per-user roaming application-data folder: RoamingAppData on Windows; $XDG_DATA_HOME, else
// ~/.local/share on Linux. Nothing when it cannot be resolved. The folder is not created.
[[nodiscard]] std::optional<std::filesystem::path> roaming_app_data_dir();

}  // namespace zorvek::platform

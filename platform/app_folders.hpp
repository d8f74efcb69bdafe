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

// The user's home folder: $HOME (else the password database's entry) on Linux, the profile
// folder (FOLDERID_Profile) on Windows. Nothing when it cannot be resolved.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

}  // namespace zorvek::platform

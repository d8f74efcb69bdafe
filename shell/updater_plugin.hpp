// The window's binding of the self-updater: the options of the shipped program.
#pragma once

#include <filesystem>

#include "shell/config/app_context.hpp"
#include "updater/self_update.hpp"

namespace zorvek::shell {

// The configuration's endpoint for this system (its system and processor family) and version,
// its built-in key, and the program file itself.
[[nodiscard]] updater::UpdaterOptions updater_options(const AppContext& context,
                                                      const std::filesystem::path& program);

}  // namespace zorvek::shell

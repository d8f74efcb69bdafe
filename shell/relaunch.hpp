// The relaunch: a fresh instance of the program, started from an argument list, never through a
// shell, so its path is only ever one argument.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/process.hpp"

namespace zorvek::shell {

using SpawnFn = std::function<std::expected<std::unique_ptr<platform::Child>, std::string>(
    const platform::SpawnOptions&)>;

// Starts a fresh instance of the program at `program`; the caller then ends the event loop, so
// the new instance takes over (its start-up reaps the ships' runtimes through their lock files).
[[nodiscard]] std::expected<void, std::string> start_new_instance(
    const std::filesystem::path& program, const SpawnFn& spawn = {});

}  // namespace zorvek::shell

// The opener plug-in and the relaunch: both start a program from an argument list, never through
// a shell, so an address or a path is only ever one argument.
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

// Hands `url` to the system's handler (`xdg-open <url>`) and does not wait for it; the permission
// gate has already limited the address to the allowed schemes.
[[nodiscard]] std::expected<void, std::string> open_url(const std::string& url,
                                                        const SpawnFn& spawn = {});

// Starts a fresh instance of the program at `program`; the caller then ends the event loop, so
// the new instance takes over (its start-up reaps the ships' runtimes through their lock files).
[[nodiscard]] std::expected<void, std::string> start_new_instance(
    const std::filesystem::path& program, const SpawnFn& spawn = {});

}  // namespace zorvek::shell

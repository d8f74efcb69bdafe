// Where the runtime comes from.
//
// The runtime's release archive is an HTTPS GET of
// "{release host}/urbit/vere/releases/latest/download/{archive name}", the path of the latest
// release whatever its version. The host is a build setting (ZORVEK_RELEASE_HOST); tests point
// it at a loopback server with `set_release_host`.
//
//   auto response = platform::http_get(runtime::release_archive_url());
//
// What the runtime and its archive are called on this system: platform/runtime_names.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorvek::runtime {

// The release host in use: the built-in one unless a test replaced it.
[[nodiscard]] std::string release_host();

// Replaces the release host for the rest of the run (nothing restores the built-in one). Only
// tests call this; the shipped program never does.
void set_release_host(std::optional<std::string> host);

// The full address of the latest release archive on the release host.
[[nodiscard]] std::string release_archive_url();

}  // namespace zorvek::runtime

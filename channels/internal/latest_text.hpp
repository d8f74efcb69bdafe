// Fetching the latest runtime revision text: PowerShell's WebClient on Windows, the HTTP client
// elsewhere. Nothing when the fetch fails in any way.
#pragma once

#include <optional>
#include <string>

namespace zorvek::channels::internal {

[[nodiscard]] std::optional<std::string> fetch_latest_version_text(const std::string& address);

}  // namespace zorvek::channels::internal

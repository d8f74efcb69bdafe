// Pieces of the folder deletion that both systems' forms share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform::internal {

// The mount points of a /proc/self/mountinfo text (the fifth field of each line), with the
// kernel's octal escapes (`\040` for a blank, `\134` for a backslash) undone, in its order.
[[nodiscard]] std::vector<std::string> mountinfo_mount_points(std::string_view text);

// The error that stops a deletion at another file system.
[[nodiscard]] std::string mounted_at_text(const std::filesystem::path& folder);

}  // namespace zorvek::platform::internal

// Facts about the running program itself.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace zorvek::platform {

// This program's own process id.
[[nodiscard]] std::uint32_t current_process_id();

// The full path of this program's executable file (where it lies now, also when it was started
// through a link or under another name).
[[nodiscard]] std::expected<std::filesystem::path, std::string> current_executable_path();

}  // namespace zorvek::platform

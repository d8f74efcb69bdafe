/*
 * Shows a folder by starting explorer on its path; success means only that the process started.
 */
#include "platform/open_folder.hpp"

#include "platform/process.hpp"

namespace zorvek::platform {

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder) {
  SpawnOptions options;
  options.argv = {"explorer", folder.string()};
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());
  return {};
}

}  // namespace zorvek::platform

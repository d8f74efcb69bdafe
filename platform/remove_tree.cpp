#include "platform/remove_tree.hpp"

#include "platform/internal/not_a_folder.hpp"
#include "platform/os_error.hpp"

namespace zorvek::platform {

std::expected<void, std::string> remove_dir_all(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  if (std::filesystem::is_symlink(status)) {
    if (!std::filesystem::remove(path, ec)) return std::unexpected(os_error_text(ec));
    return {};
  }
  if (!std::filesystem::is_directory(status)) {
    return std::unexpected(os_error_text(internal::kNotAFolderError));
  }
  std::filesystem::remove_all(path, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return {};
}

}  // namespace zorvek::platform

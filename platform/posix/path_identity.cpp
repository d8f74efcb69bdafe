#include "platform/path_identity.hpp"

namespace zorvek::platform {

std::string path_identity(std::string_view path) {
  // Linux file systems tell letter cases apart: the resolved path is the identity.
  return internal::resolved_normal_path(path);
}

namespace internal {

bool is_missing_part(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace internal

}  // namespace zorvek::platform

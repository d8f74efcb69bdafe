/*
 * Turns the outcome of one non-throwing status query into yes or no.
 */
#include "platform/file_status.hpp"

#include <system_error>

namespace zorvek::platform {

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

}  // namespace zorvek::platform

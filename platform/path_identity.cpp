#include "platform/path_identity.hpp"

#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"

namespace zorvek::platform::internal {

namespace fs = std::filesystem;

std::string resolved_normal_path(std::string_view text) {
  if (text.empty()) return {};
  fs::path path = base::path_from_utf8(text);
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (!ec) path = absolute;
  // The existing part with its links resolved; the rest as written.
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (!ec) path = resolved;
  path = path.lexically_normal();
  // "/ships/zod/" names the folder "/ships/zod"; a root keeps its separator.
  while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return base::path_to_utf8(path);
}

}  // namespace zorvek::platform::internal

namespace zorvek::platform {

std::string resolved_path(std::string_view path) {
  return internal::resolved_normal_path(path);
}

}  // namespace zorvek::platform

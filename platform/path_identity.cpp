#include "platform/path_identity.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"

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

std::expected<std::optional<std::string>, std::string> resolve_existing(std::string_view text) {
  namespace fs = std::filesystem;
  const fs::path path = base::path_from_utf8(text);
  std::error_code ec;
  // The system follows every link and every `..` itself: a `..` after a link goes up from where
  // the link leads, which no folding of the text can know.
  fs::path place = fs::canonical(path, ec);
  if (!ec) {
    while (place.has_relative_path() && !place.has_filename()) place = place.parent_path();
    return base::path_to_utf8(place);
  }
  // A missing part before a `..` says nothing of what the path would name once it exists: the
  // `..` may go up from a link not made yet. Only a path without one is surely empty.
  const bool goes_up = std::ranges::any_of(path, [](const fs::path& part) { return part == ".."; });
  if (internal::is_missing_part(ec) && !goes_up) return std::optional<std::string>();
  return std::unexpected(os_error_text(ec));
}

bool at_or_inside(std::string_view inner, std::string_view outer) {
  if (outer.empty() || !inner.starts_with(outer)) return false;
  if (inner.size() == outer.size()) return true;
  // A root already ends in its separator.
  if (outer.back() == '/' || outer.back() == '\\') return true;
  return inner[outer.size()] == '/' || inner[outer.size()] == '\\';
}

}  // namespace zorvek::platform

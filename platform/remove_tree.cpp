/*
 * Turns mount points into the text that refuses a deletion, and parses the Linux mount table into
 * paths. The refusal names the first mount point that mount_points_within lists.
 */
#include "platform/remove_tree.hpp"

#include <fmt/format.h>

#include <sstream>

#include "base/path_text.hpp"
#include "platform/internal/tree_walk.hpp"

namespace zorvek::platform {

std::optional<std::string> mounted_at_refusal(const std::filesystem::path& folder) {
  const auto mounts = mount_points_within(folder);
  if (mounts.empty()) return std::nullopt;
  return internal::mounted_at_text(base::path_from_utf8(mounts.front()));
}

namespace internal {

std::vector<std::string> mountinfo_mount_points(std::string_view text) {
  std::vector<std::string> points;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field;
    // Leaves the fifth field, the mount point, in `field`; a line with fewer fails the stream and
    // is skipped.
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    if (!fields) continue;
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i) {
      const auto octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
      // The table writes awkward characters as a backslash and three octal digits: \040 gives 0 *
      // 64 + 4 * 8 + 0 = 32, a space. A shorter tail is kept as it stands.
      if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) &&
          octal(i + 3)) {
        point.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                          (field[i + 3] - '0')));
        i += 3;
      } else {
        point.push_back(field[i]);
      }
    }
    points.push_back(std::move(point));
  }
  return points;
}

std::string mounted_at_text(const std::filesystem::path& folder) {
  return fmt::format("another file system is mounted at {}", base::path_to_utf8(folder));
}

}  // namespace internal

}  // namespace zorvek::platform

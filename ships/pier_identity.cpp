/*
 * Compares piers by the place on disk they name, and splits a pier's text into folder and name by
 * its spelling alone.
 */
#include "ships/pier_identity.hpp"

#include <filesystem>

#include "base/path_text.hpp"
#include "platform/path_identity.hpp"

namespace zorvek::ships {

std::string pier_identity(std::string_view pier_path) {
  return platform::path_identity(pier_path);
}

bool same_pier(std::string_view a, std::string_view b) {
  // An empty text names no pier, not even the same one as another empty text.
  if (a.empty() || b.empty()) return false;
  // Equal texts need no look at the disk.
  return a == b || pier_identity(a) == pier_identity(b);
}

std::optional<PierPlace> pier_place(std::string_view pier_path) {
  std::filesystem::path pier = base::path_from_utf8(pier_path);
  while (pier.has_relative_path() && !pier.has_filename()) pier = pier.parent_path();
  if (!pier.has_relative_path()) return std::nullopt;
  const std::filesystem::path name = pier.filename();
  if (name == "." || name == "..") return std::nullopt;
  const std::filesystem::path folder = pier.parent_path();
  if (folder.empty()) return std::nullopt;
  return PierPlace{base::path_to_utf8(folder), base::path_to_utf8(name)};
}

}  // namespace zorvek::ships

#include "platform/opener.hpp"

#include <utility>
#include <vector>

#include "base/path_text.hpp"
#include "platform/process.hpp"

namespace zorvek::platform {

namespace {

// Starts `argv` with the default streams and drops its handles without waiting: an ended
// program leaves nothing behind on Windows once its handles are closed.
std::expected<void, std::string> start_unwatched(std::vector<std::string> argv) {
  SpawnOptions options;
  options.argv = std::move(argv);
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder) {
  return start_unwatched({"explorer", base::path_to_utf8(folder)});
}

// explorer hands an address to the handler registered for its scheme.
std::expected<void, std::string> open_url(const std::string& url) {
  return start_unwatched({"explorer", url});
}

}  // namespace zorvek::platform

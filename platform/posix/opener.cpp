#include "platform/opener.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "base/path_text.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace zorvek::platform {

namespace {

// Starts `argv` with standard input null and leaves it to run on its own.
std::expected<void, std::string> start_and_reap(std::vector<std::string> argv) {
  SpawnOptions options;
  options.argv = std::move(argv);
  options.stdin_kind = StdioKind::Null;
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());
  // Someone must reap the opener when it ends, or it stays a zombie for the program's life. The
  // opener is started either way: without a thread to wait for it, only its zombie is left.
  std::shared_ptr<Child> opener = std::move(*child);
  (void)start_detached("opener", [opener] { (void)opener->wait(); });
  return {};
}

}  // namespace

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder) {
  return start_and_reap({"xdg-open", base::path_to_utf8(folder)});
}

std::expected<void, std::string> open_url(const std::string& url) {
  return start_and_reap({"xdg-open", url});
}

}  // namespace zorvek::platform

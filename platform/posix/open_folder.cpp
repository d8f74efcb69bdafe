#include "platform/open_folder.hpp"

#include <thread>

#include "platform/process.hpp"

namespace zorvek::platform {

std::expected<void, std::string> open_in_file_manager(const std::filesystem::path& folder) {
  SpawnOptions options;
  options.argv = {"xdg-open", folder.string()};
  options.stdin_kind = StdioKind::Null;
  auto child = spawn(options);
  if (!child) return std::unexpected(child.error());
  // Someone must reap the opener when it ends, or it stays a zombie for the program's life.
  std::thread([opener = std::move(*child)] { (void)opener->wait(); }).detach();
  return {};
}

}  // namespace zorvek::platform

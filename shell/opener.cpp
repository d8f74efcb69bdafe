#include "shell/opener.hpp"

#include <thread>

#include "app/startup.hpp"

namespace zorvek::shell {
namespace {

std::expected<void, std::string> start_detached(platform::SpawnOptions options,
                                                const SpawnFn& spawn) {
  options.stdin_kind = platform::StdioKind::Null;
  auto child = spawn ? spawn(options) : platform::spawn(options);
  if (!child) return std::unexpected(child.error());
  // Someone must reap the child when it ends, or it stays a zombie for the program's life.
  std::thread([started = std::move(*child)] {
    if (started) (void)started->wait();
  }).detach();
  return {};
}

}  // namespace

std::expected<void, std::string> open_url(const std::string& url, const SpawnFn& spawn) {
  platform::SpawnOptions options;
  options.argv = {"xdg-open", url};
  return start_detached(std::move(options), spawn);
}

std::expected<void, std::string> start_new_instance(const std::filesystem::path& program,
                                                    const SpawnFn& spawn) {
  platform::SpawnOptions options;
  options.argv = {program.string()};
  options.stdin_kind = platform::StdioKind::Null;
  options.extra_env = {{app::kRelaunchVariable, "1"}};
  auto child = spawn ? spawn(options) : platform::spawn(options);
  if (!child) return std::unexpected(child.error());
  // The new instance outlives this one; its handle is dropped without waiting.
  return {};
}

}  // namespace zorvek::shell

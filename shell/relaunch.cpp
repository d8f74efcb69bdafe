#include "shell/relaunch.hpp"

#include "app/startup.hpp"

namespace zorvek::shell {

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

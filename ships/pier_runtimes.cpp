#include "ships/pier_runtimes.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/file_status.hpp"
#include "platform/process_alive.hpp"
#include "platform/runtime_names.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/pier_lock.hpp"

namespace zorvek::ships {

bool is_pier_runtime(std::string_view pier_path, std::string_view runtime_path, std::uint32_t pid) {
  if (!platform::is_process_alive(pid)) return false;
  auto runtimes = platform::list_runtime_processes(pier_path, runtime_path);
  // A process table we cannot read proves nothing, and nothing is killed on a guess.
  return runtimes && std::ranges::find(*runtimes, pid) != runtimes->end();
}

bool lock_names_pier_runtime(std::string_view pier_path, std::string_view runtime_path) {
  const LockFile lock = read_lock_file(pier_path);
  return lock.kind == LockFile::Kind::Pid && is_pier_runtime(pier_path, runtime_path, lock.pid);
}

std::vector<std::uint32_t> list_ship_process_ids(std::string_view pier_path,
                                                 std::string_view runtime_path) {
  auto ids = platform::list_runtime_processes(pier_path, runtime_path);
  if (!ids) return {};
  return std::move(*ids);
}

bool pier_is_free(std::string_view pier_path, std::string_view runtime_path) {
  auto ids = platform::list_runtime_processes(pier_path, runtime_path);
  if (!ids) return !is_pier_process_alive(pier_path);
  // A lock's owner that is a runtime of this pier is among the listed processes.
  return ids->empty();
}

bool clear_stale_locks(std::string_view pier_path, std::string_view runtime_path,
                       StaleLocks which) {
  if (!pier_is_free(pier_path, runtime_path)) return false;
  std::vector<std::filesystem::path> locks{lock_file_path(pier_path)};
  if (which == StaleLocks::RuntimeAndVereLocks) {
    locks.push_back(base::path_from_utf8(pier_path) / ".vere.lock");
  }
  for (const auto& lock : locks) {
    std::error_code ec;
    if (platform::metadata_readable(lock)) std::filesystem::remove(lock, ec);
  }
  return true;
}

std::optional<std::string> pier_runtime_copy(std::string_view pier_path) {
  const auto copy = base::path_from_utf8(pier_path) / platform::pier_runtime_name();
  if (!platform::metadata_readable(copy)) return std::nullopt;
  return base::path_to_utf8(copy);
}

}  // namespace zorvek::ships

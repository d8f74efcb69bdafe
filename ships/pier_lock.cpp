#include "ships/pier_lock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/console.hpp"
#include "platform/file_status.hpp"
#include "platform/os_error.hpp"
#include "platform/process_alive.hpp"
#include "platform/read_file.hpp"
#include "platform/runtime_names.hpp"
#include "platform/runtime_processes.hpp"

namespace zorvek::ships {

namespace {

constexpr std::size_t kMaxLockFileBytes = 4096;

enum class LockRead { Missing, Unreadable, Invalid, Pid };

struct LockContent {
  LockRead state = LockRead::Missing;
  std::string error;  // Unreadable: why
  std::uint32_t pid = 0;
};

LockContent read_lock(std::string_view pier_path) {
  const auto path = lock_file_path(pier_path);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return {LockRead::Missing, {}, 0};
  if (std::filesystem::is_directory(status)) {
    return {LockRead::Unreadable,
            platform::os_error_text(std::make_error_code(std::errc::is_a_directory)), 0};
  }
  // A lock file is a few digits; a pipe or a device in its place is not waited on.
  auto read = platform::read_regular_file(path, kMaxLockFileBytes);
  if (!read) return {LockRead::Unreadable, read.error(), 0};
  const std::string& content = *read;
  if (!base::is_valid_utf8(content)) {
    return {LockRead::Unreadable, "stream did not contain valid UTF-8", 0};
  }
  const auto pid = parse_lock_pid(content);
  if (!pid) return {LockRead::Invalid, {}, 0};
  return {LockRead::Pid, {}, *pid};
}

void print_line(const std::string& line) {
  platform::write_stderr_line(line);
}

}  // namespace

std::filesystem::path lock_file_path(std::string_view pier_path) {
  return base::path_from_utf8(pier_path) / ".urb" / "lock";
}

std::optional<std::uint32_t> parse_lock_pid(std::string_view content) {
  std::string_view text = base::trim(content);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool is_pier_process_alive(std::string_view pier_path) {
  const LockContent lock = read_lock(pier_path);
  return lock.state == LockRead::Pid && platform::is_process_alive(lock.pid);
}

bool is_pier_runtime(std::string_view pier_path, std::string_view runtime_path, std::uint32_t pid) {
  if (!platform::is_process_alive(pid)) return false;
  auto runtimes = platform::list_runtime_processes(pier_path, runtime_path);
  // A process table we cannot read proves nothing, and nothing is killed on a guess.
  return runtimes && std::ranges::find(*runtimes, pid) != runtimes->end();
}

bool lock_file_present(std::string_view pier_path) {
  return platform::metadata_readable(lock_file_path(pier_path));
}

bool lock_names_pier_runtime(std::string_view pier_path, std::string_view runtime_path) {
  const LockContent lock = read_lock(pier_path);
  return lock.state == LockRead::Pid && is_pier_runtime(pier_path, runtime_path, lock.pid);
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

state::ShipInfo reap_orphan_on_load(state::ShipInfo record) {
  const LockContent lock = read_lock(record.pier_path);
  switch (lock.state) {
    case LockRead::Missing:
      print_line(
          fmt::format("[zorvek] No lock file found for {}, assuming clean shutdown", record.name));
      break;
    case LockRead::Unreadable:
      print_line(
          fmt::format("[zorvek] Could not read lock file for {}: {}", record.name, lock.error));
      break;
    case LockRead::Invalid:
      print_line(fmt::format("[zorvek] Invalid PID in lock file for {}", record.name));
      break;
    case LockRead::Pid:
      // Only a runtime of this pier is ended: the id may by now belong to anything else.
      if (is_pier_runtime(record.pier_path, record.binary_path, lock.pid)) {
        print_line(fmt::format("[zorvek] Found orphaned process {} for pier {}, terminating...",
                               lock.pid, record.name));
        (void)kill_process_tree(lock.pid);
        std::error_code ec;
        std::filesystem::remove(lock_file_path(record.pier_path), ec);
      }
      break;
  }
  record.status = "stopped";
  record.pid.reset();
  return record;
}

}  // namespace zorvek::ships

#include "ships/pier_runtimes.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/path_text.hpp"
#include "platform/current_process.hpp"
#include "platform/file_status.hpp"
#include "platform/process_alive.hpp"
#include "platform/runtime_names.hpp"
#include "platform/runtime_processes.hpp"
#include "ships/pier_identity.hpp"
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

namespace {

bool same_name(std::string_view a, std::string_view b, bool ignore_case) {
  if (!ignore_case) return a == b;
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool named_as_runtime(const platform::ProcessFacts& process) {
  const std::string name = base::path_to_utf8(base::path_from_utf8(process.executable).filename());
  const bool windows = platform::this_system_path_rules().windows;
  return same_name(name, platform::runtime_executable_name(), windows) ||
         same_name(name, platform::pier_runtime_name(), windows);
}

// The places the process's arguments name, relative ones taken from its working folder, as
// identities. Options name no place.
std::vector<std::string> argument_places(const platform::ProcessFacts& process) {
  std::vector<std::string> places;
  for (const auto& argument : process.arguments) {
    if (argument.empty() || argument.starts_with('-')) continue;
    const std::filesystem::path path = base::path_from_utf8(argument);
    if (path.is_absolute()) {
      places.push_back(pier_identity(argument));
    } else if (!process.working_dir.empty()) {
      places.push_back(
          pier_identity(base::path_to_utf8(base::path_from_utf8(process.working_dir) / path)));
    }
  }
  return places;
}

bool lock_process_holds(const std::filesystem::path& lock, const std::string& pier) {
  const LockFile read = read_lock_file_at(lock);
  if (read.kind != LockFile::Kind::Pid || read.pid == platform::current_process_id()) return false;
  const auto process = platform::process_facts(read.pid);
  // A live process the system tells nothing of holds the pier only where no process can be
  // looked at (nothing is freed on a guess); where they can, it is not ours (a kernel's own
  // thread that took the id of a runtime gone with a reboot, or another user's program).
  if (!process) {
    return platform::is_process_alive(read.pid) && !platform::list_processes().has_value();
  }
  if (named_as_runtime(*process)) return true;
  const auto places = argument_places(*process);
  return std::ranges::find(places, pier) != places.end();
}

}  // namespace

bool lock_holds_pier(std::string_view pier_path) {
  const std::string pier = pier_identity(pier_path);
  return std::ranges::any_of(pier_lock_files(pier_path), [&](const std::filesystem::path& lock) {
    return platform::metadata_readable(lock) && lock_process_holds(lock, pier);
  });
}

bool pier_is_free(std::string_view pier_path, std::string_view runtime_path) {
  auto ids = platform::list_runtime_processes(pier_path, runtime_path);
  if (!ids) return !is_pier_process_alive(pier_path);
  if (!ids->empty()) return false;
  // A runtime started from a file the record does not name (run by hand) is seen by its lock.
  return !lock_holds_pier(pier_path);
}

std::optional<std::string> live_runtime_within(const std::string& folder_identity,
                                               const std::vector<std::string>& runtimes) {
  namespace fs = std::filesystem;
  const fs::path folder = base::path_from_utf8(folder_identity);
  // The lock files of every pier at or inside the folder.
  std::vector<fs::path> piers{folder};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(
           folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec) || it->is_symlink(kind_ec)) continue;
    if (it->path().filename() == ".urb") {
      piers.push_back(it->path().parent_path());
      it.disable_recursion_pending();
    }
  }
  for (const auto& pier : piers) {
    const std::string text = base::path_to_utf8(pier);
    if (fs::is_directory(pier / ".urb", ec) && lock_holds_pier(text)) return text;
  }
  // Runtimes that no lock file shows: one that works on a pier inside, or in a folder inside.
  auto processes = platform::list_processes();
  if (!processes) return std::nullopt;
  const auto inside = [&](std::string_view identity) {
    return at_or_inside(identity, folder_identity);
  };
  const auto rules = platform::this_system_path_rules();
  for (const auto& process : *processes) {
    const bool program_inside = inside(pier_identity(process.executable));
    const bool runtime = program_inside || named_as_runtime(process) ||
                         std::ranges::any_of(runtimes, [&](const std::string& path) {
                           return platform::same_path(process.executable, path, rules);
                         });
    if (!runtime) continue;
    for (const auto& place : argument_places(process)) {
      if (inside(place)) return place;
    }
    if (!process.working_dir.empty() && inside(pier_identity(process.working_dir))) {
      return process.working_dir;
    }
    if (program_inside)
      return base::path_to_utf8(base::path_from_utf8(process.executable).parent_path());
  }
  return std::nullopt;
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

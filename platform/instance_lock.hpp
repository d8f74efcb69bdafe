// One running instance per user and data folder.
//
// The lock is named by a key (the program derives it from its data folder) and held for as long
// as the returned object lives; the system releases it when the process ends, also after a crash
// or a kill, so a stale lock never blocks the next start.
//
//   auto lock = platform::acquire_instance_lock(key);
//   if (lock && !*lock) { /* another instance holds it */ }
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zorvek::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// The lock when this process got it, nullptr when another process of this user holds it, or the
// system's error text when it could not be tried. `key` holds only letters, digits and '-'.
//
// On Linux the lock file lives in the per-user runtime folder, else in a folder of the temporary
// folder that only this user may write. When another user has taken that folder's name first,
// the lock goes into `private_folder` instead (made when missing), a folder only this user owns
// in which every instance of the same user looks as well: the lock never lapses. Windows names
// its lock in the user's session and needs no folder.
[[nodiscard]] std::expected<std::unique_ptr<InstanceLock>, std::string> acquire_instance_lock(
    std::string_view key, const std::filesystem::path& private_folder);

}  // namespace zorvek::platform

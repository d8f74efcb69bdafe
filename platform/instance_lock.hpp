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
[[nodiscard]] std::expected<std::unique_ptr<InstanceLock>, std::string> acquire_instance_lock(
    std::string_view key);

}  // namespace zorvek::platform

/*
 * Lets one holder per key exist in a user session, using the existence of a named mutex as the
 * lock. Nobody waits on or owns the mutex; the name lasts until its last handle closes, which also
 * happens when the process dies.
 */
#include "platform/instance_lock.hpp"

#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/win32/wide.hpp"

namespace zorvek::platform {

namespace {

class MutexLock : public InstanceLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override { CloseHandle(mutex_); }

 private:
  HANDLE mutex_;
};

}  // namespace

std::expected<std::unique_ptr<InstanceLock>, std::string> acquire_instance_lock(
    std::string_view key, const std::filesystem::path&) {
  // "Local\" keeps the name inside the user's session.
  const std::wstring name = L"Local\\zorvek-" + win32::to_wide(key);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return std::unexpected(last_os_error_text());
  // CreateMutexW also succeeds for an existing name, so only the last error tells the cases apart.
  // Keeping this handle would prolong the name; the null pointer means "already held", distinct
  // from an error.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::unique_ptr<InstanceLock>();
  }
  return std::make_unique<MutexLock>(mutex);
}

}  // namespace zorvek::platform

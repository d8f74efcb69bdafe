/*
 * Encrypts and decrypts byte strings with DPAPI under the current user's credentials. Both
 * directions lend the input to the system without a copy and pass the system-allocated result
 * through take_blob.
 */
#include "platform/data_protection.hpp"

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include "platform/os_error.hpp"

namespace zorvek::platform {

namespace {

// The order matters: copy by length, which keeps zero bytes, then wipe the system's buffer, then
// free it. The blob's pointer dangles afterwards.
std::string take_blob(DATA_BLOB& blob) {
  std::string bytes(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> protect_for_user(std::string_view plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  // With UI forbidden, a call that would need a prompt fails instead of waiting for a user.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return std::unexpected(last_os_error_text());
  }
  return take_blob(out);
}

std::expected<std::string, std::string> unprotect_for_user(std::string_view protected_bytes) {
  DATA_BLOB in{static_cast<DWORD>(protected_bytes.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(protected_bytes.data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return std::unexpected(last_os_error_text());
  }
  return take_blob(out);
}

}  // namespace zorvek::platform

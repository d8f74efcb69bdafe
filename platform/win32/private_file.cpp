/*
 * Writes contents to a new file inside a new, randomly named folder under the temporary directory,
 * both open to the current user alone. user_only_descriptor builds the access rule as text from
 * the user's SID, and write_private_file converts it and passes it to the calls that create the
 * folder and then the file. The rule thus holds from the moment each exists, with no gap before it
 * applies.
 */
#include "platform/private_file.hpp"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
// clang-format on

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "platform/os_error.hpp"
#include "platform/win32/handle.hpp"

namespace zorvek::platform {

namespace {

// "D:P(A;OICI;FA;;;{user})": a protected access list (nothing inherited from the temporary
// folder) granting full access to the current user alone, passed on to what the folder holds.
std::expected<std::wstring, std::string> user_only_descriptor() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    return std::unexpected(last_os_error_text());
  }
  win32::UniqueHandle token(raw);
  DWORD size = 0;
  // Called without a buffer, this fails by design and only reports the size needed.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::unexpected(last_os_error_text());
  }
  // The SID that `user` points to lies inside `buffer`, which must therefore outlive the
  // conversion below.
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR sid = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &sid)) return std::unexpected(last_os_error_text());
  std::wstring descriptor = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return descriptor;
}

}  // namespace

std::expected<std::unique_ptr<PrivateFile>, std::string> write_private_file(
    std::string_view folder_prefix, std::string_view file_name, std::string_view contents) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return std::unexpected(last_os_error_text());
  std::uint64_t random = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&random), sizeof random,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    return std::unexpected("Could not make a private folder name");
  }
  auto descriptor = user_only_descriptor();
  if (!descriptor) return std::unexpected(descriptor.error());
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor->c_str(), SDDL_REVISION_1,
                                                            &sd, nullptr)) {
    return std::unexpected(last_os_error_text());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd, FALSE};
  // The number is padded to 16 hex digits: 255 gives "prefix-00000000000000ff".
  const std::filesystem::path folder =
      std::filesystem::path(temp) / fmt::format("{}-{:016x}", folder_prefix, random);
  // Fails when the name already exists, so a folder made by someone else is never taken over.
  if (!CreateDirectoryW(folder.c_str(), &attributes)) {
    // Saved first, as LocalFree may change the last error.
    const DWORD error = GetLastError();
    LocalFree(sd);
    return std::unexpected(os_error_text(static_cast<long>(error)));
  }
  auto file = std::make_unique<PrivateFile>(folder, folder / file_name);
  // CREATE_NEW refuses an existing file, and share mode 0 keeps others from opening it while it is
  // written.
  win32::UniqueHandle handle(CreateFileW(file->path().c_str(), GENERIC_WRITE, 0, &attributes,
                                         CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
  // Means something only if the open failed, but must be read before LocalFree.
  const DWORD open_error = GetLastError();
  LocalFree(sd);
  if (!handle) return std::unexpected(os_error_text(static_cast<long>(open_error)));
  if (auto written = win32::write_all(handle.get(), contents); !written) {
    return std::unexpected(written.error());
  }
  return file;
}

}  // namespace zorvek::platform

/*
 * Asks the Windows shell for the user's roaming data and profile folders, with nullopt when it
 * cannot tell.
 */
#include "platform/app_folders.hpp"

// clang-format off
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

namespace zorvek::platform {

namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  if (FAILED(result) || raw == nullptr) {
    // The shell allocates the string and leaves freeing it to the caller, so each way out releases
    // it.
    if (raw) CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::filesystem::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> home_dir() {
  return known_folder(FOLDERID_Profile);
}

}  // namespace zorvek::platform

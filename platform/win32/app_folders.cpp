#include "platform/app_folders.hpp"

// clang-format off
#include <windows.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

namespace zorvek::platform {

std::optional<std::filesystem::path> roaming_app_data_dir() {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw);
  if (FAILED(result) || raw == nullptr) {
    if (raw) CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::filesystem::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

}  // namespace zorvek::platform

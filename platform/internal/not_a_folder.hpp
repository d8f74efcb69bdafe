// The system's error number for "this path is not a folder".
#pragma once

namespace zorvek::platform::internal {

#ifdef _WIN32
inline constexpr long kNotAFolderError = 267;  // ERROR_DIRECTORY
#else
inline constexpr long kNotAFolderError = 20;  // ENOTDIR
#endif

}  // namespace zorvek::platform::internal

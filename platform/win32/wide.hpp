// UTF-8 <-> UTF-16 for the Win32 API, which speaks UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zorvek::platform::win32 {

// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string to_utf8(std::wstring_view wide);
[[nodiscard]] std::wstring to_wide(std::string_view utf8);

}  // namespace zorvek::platform::win32

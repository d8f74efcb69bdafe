// Windows command lines: one text that the started program splits back into its arguments by
// the rules of CommandLineToArgvW (and the C runtime, which follows them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zorvek::platform {

// One argument as it must stand in a command line so that it comes back unchanged: as it is
// when it holds no blank, tab, newline or quote (and is not empty); otherwise in quotes, with
// each quote escaped by a backslash and the backslashes before a quote, or before the closing
// quote, doubled.
[[nodiscard]] std::string quote_windows_argument(std::string_view argument);

// The whole command line of an argv array, arguments separated by one blank.
[[nodiscard]] std::string windows_command_line(const std::vector<std::string>& argv);

}  // namespace zorvek::platform

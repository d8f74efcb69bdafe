/*
 * Gives the program UTF-8 arguments, taken from the process's wide command line instead of the
 * narrow argv, and switches stdout and stderr to untranslated bytes.
 */
#include "platform/console.hpp"

// windows.h first: shellapi.h relies on what it defines.
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32/wide.hpp"

namespace zorvek::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  // CommandLineToArgvW puts the pointers and strings in one block, so this single free must follow
  // the last conversion.
  LocalFree(wide);
  return args;
}

void use_binary_output() {
  // Text mode would write each \n as \r\n.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace zorvek::platform

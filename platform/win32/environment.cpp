#include "platform/environment.hpp"

#include <stdlib.h>
#include <windows.h>

#include "platform/win32/wide.hpp"

namespace zorvek::platform {

// _wputenv_s changes the C runtime's copy (what getenv reads) and the process environment
// (what CreateProcessW hands on) together.
void set_environment_variable(std::string_view name, std::string_view value) {
  _wputenv_s(win32::to_wide(name).c_str(), win32::to_wide(value).c_str());
}

void unset_environment_variable(std::string_view name) {
  _wputenv_s(win32::to_wide(name).c_str(), L"");
}

}  // namespace zorvek::platform

// The click script runs through PowerShell. Its path and every argument stand in the command
// text as single-quoted strings, so no pier path or thread text can change what runs.
#include "base/path_text.hpp"
#include "channels/click.hpp"

namespace zorvek::channels {

std::string_view click_script_name() {
  return "winclick.ps1";
}

std::vector<std::string> click_argv(const std::filesystem::path& script,
                                    const std::vector<std::string>& args) {
  return {"powershell.exe", "-NoProfile", "-ExecutionPolicy",
          "Bypass",         "-Command",   click_command_text(base::path_to_utf8(script), args)};
}

}  // namespace zorvek::channels

// The click stand-in is a program of ours: it starts directly from an argv array, so no outside
// text passes through a shell.
#include "base/path_text.hpp"
#include "channels/click.hpp"

namespace zorvek::channels {

std::string_view click_script_name() {
  return "zorvek-click";
}

std::vector<std::string> click_argv(const std::filesystem::path& script,
                                    const std::vector<std::string>& args) {
  std::vector<std::string> argv{base::path_to_utf8(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace zorvek::channels

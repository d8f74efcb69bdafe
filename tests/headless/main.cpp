// zorvek-headless: the program without its window, for tests.
//
// ZORVEK_DATA_BASE, when set, replaces the roaming application-data folder as the base of the
// data folder, so each test runs on a scratch folder of its own.
#include <cstdlib>

#include "app/startup.hpp"
#include "base/path_text.hpp"
#include "tests/headless/headless_shell.hpp"

int main() {
  zorvek::app::AppOptions options = zorvek::app::start_options();
  if (const char* base = std::getenv("ZORVEK_DATA_BASE"); base && *base) {
    options.data_base = zorvek::base::path_from_utf8(base);
  }
  zorvek::headless::HeadlessShell shell;
  return zorvek::app::run_app(shell, options);
}

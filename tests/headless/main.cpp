// zorvek-headless: the program without its window, for tests.
//
// ZORVEK_DATA_BASE, when set, replaces the roaming application-data folder as the base of the
// data folder, so each test runs on a scratch folder of its own.
// ZORVEK_TEST_SLEEP_DIVISOR, when set to a whole number above 1, divides every wait the program
// makes (the maintenance polls and pauses), so a test of a whole operation stays fast.
// ZORVEK_TEST_RELEASE_HOST, when set, is where runtime archives are downloaded from, and
// ZORVEK_TEST_LATEST_VERSION_HOST where the latest runtime revision is asked.
#include <cstdlib>
#include <memory>
#include <string>

#include "app/startup.hpp"
#include "base/path_text.hpp"
#include "channels/latest_runtime.hpp"
#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "runtime/release.hpp"
#include "tests/headless/headless_shell.hpp"

int main() {
  zorvek::app::AppOptions options = zorvek::app::start_options();
  if (const char* base = std::getenv("ZORVEK_DATA_BASE"); base && *base) {
    options.data_base = zorvek::base::path_from_utf8(base);
  }
  if (const char* divisor = std::getenv("ZORVEK_TEST_SLEEP_DIVISOR"); divisor && *divisor) {
    if (const int value = std::atoi(divisor); value > 1) {
      zorvek::platform::set_clock(std::make_shared<zorvek::platform::FastClock>(value));
    }
  }
  if (const char* host = std::getenv("ZORVEK_TEST_RELEASE_HOST"); host && *host) {
    zorvek::runtime::set_release_host(std::string(host));
  }
  if (const char* host = std::getenv("ZORVEK_TEST_LATEST_VERSION_HOST"); host && *host) {
    zorvek::channels::set_latest_version_host(std::string(host));
  }
  zorvek::headless::HeadlessShell shell;
  const int code = zorvek::app::run_app(shell, options);
  // Ends where it stands, as the program does: ship watchers, workers and the scheduler are
  // still running on their threads and must not meet destroyed statics.
  zorvek::platform::end_process_now(code);
}

/*
 * Keeps the run's lock file and ends the process on request. Ending goes in a fixed order: lock
 * file, socket file, exit record, then the process itself.
 */
#include "tests/fake_urbit/fake.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "tests/fake_urbit/record.hpp"

namespace zorvek::fake_urbit {

// Replaces earlier contents with this process's id and a line feed.
void Fake::write_lock() const {
  std::error_code ec;
  std::filesystem::create_directories(lock_path.parent_path(), ec);
  std::ofstream file(lock_path, std::ios::binary | std::ios::trunc);
  file << platform::current_process_id() << '\n';
}

void Fake::remove_lock() const {
  std::error_code ec;
  std::filesystem::remove(lock_path, ec);
}

void Fake::exit_now(int exit_code, bool clean) const {
  // An unclean exit leaves the lock file behind, as does a script with `lock` set to "off".
  if (clean && script.setting("lock", "on") != "off") remove_lock();
  // A socket file left behind would look like a live endpoint to the next reader.
  if (auto conn = vars.find("CONN"); conn != vars.end() && !conn->second.starts_with("\\\\")) {
    std::error_code ec;
    std::filesystem::remove(conn->second, ec);
  }
  record({{"event", "exit"}, {"code", exit_code}, {"clean", clean}});
  platform::end_process_now(exit_code);
}

void Fake::block_forever() {
  for (;;) platform::sleep_for(std::chrono::hours(1));
}

}  // namespace zorvek::fake_urbit

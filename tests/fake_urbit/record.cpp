#include "tests/fake_urbit/record.hpp"

#include <fstream>
#include <mutex>

#include "platform/current_process.hpp"

namespace zorvek::fake_urbit {

namespace {
std::mutex g_mutex;
std::string g_path;
}  // namespace

void set_record_path(std::string path) {
  std::lock_guard lock(g_mutex);
  g_path = std::move(path);
}

void record(nlohmann::ordered_json entry) {
  entry["pid"] = platform::current_process_id();
  const std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard lock(g_mutex);
  if (g_path.empty()) return;
  std::ofstream file(g_path, std::ios::binary | std::ios::app);
  file << line << '\n';
}

}  // namespace zorvek::fake_urbit

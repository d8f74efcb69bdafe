#include "tests/fake_urbit/record.hpp"

#include <filesystem>
#include <mutex>

#include "platform/append_file.hpp"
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
  const std::string line =
      entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
  std::lock_guard lock(g_mutex);
  if (g_path.empty()) return;
  // The whole line in one append: several stand-ins write to one file at once, and a stream
  // would write a long line in pieces that another one's line could come between.
  (void)platform::append_to_file(std::filesystem::path(g_path), line);
}

}  // namespace zorvek::fake_urbit

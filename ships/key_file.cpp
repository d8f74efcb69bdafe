#include "ships/key_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/clock.hpp"
#include "platform/current_process.hpp"
#include "platform/os_error.hpp"
#include "platform/process_alive.hpp"
#include "platform/thread.hpp"
#include "state/ship_state.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

// A key file holds one line of a few hundred bytes; anything far larger is not a key file, and
// reading it whole (or a device that never ends) must not exhaust memory.
constexpr std::uintmax_t kMaxKeyFileBytes = 1 << 20;

constexpr std::chrono::minutes kKeyFileLifetime{5};
constexpr std::chrono::milliseconds kKeyFilePoll{250};

constexpr std::string_view kKeyFolderStem = "zorvek-key-";

std::string read_error(std::string_view why) {
  return fmt::format("Failed to read key file: {}", why);
}

// The key copies this process keeps, so that the end of the program can take them.
class KeptCopies {
 public:
  void add(std::shared_ptr<platform::PrivateFile> copy) {
    std::lock_guard lock(mutex_);
    copies_.insert(std::move(copy));
  }
  void remove(const std::shared_ptr<platform::PrivateFile>& copy) {
    std::shared_ptr<platform::PrivateFile> last;  // deleted outside the lock
    std::lock_guard lock(mutex_);
    if (auto it = copies_.find(copy); it != copies_.end()) {
      last = *it;
      copies_.erase(it);
    }
  }
  // Deletes every copy now, although its keeper thread may still hold a handle to it.
  void clear() {
    std::set<std::shared_ptr<platform::PrivateFile>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(copies_);
    }
    for (const auto& copy : all) copy->remove_now();
  }

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<platform::PrivateFile>> copies_;
};

KeptCopies& kept_copies() {
  static auto* copies = new KeptCopies();  // never destroyed: keeper threads may run at exit
  return *copies;
}

// The ship is live once its record shows this run "running": the runtime read its key long ago.
bool is_live(state::ShipState& state, const std::string& pier_path, std::uint32_t pid) {
  auto ships = state.ship_records.lock();
  const state::ShipInfo* ship = state::find_ship(*ships, pier_path);
  return ship && ship->pid == pid && ship->status == state::kStatusRunning;
}

// The process id in a key copy's folder name, "zorvek-key-<pid>-<random>".
std::optional<std::uint32_t> key_folder_owner(std::string_view name) {
  if (!name.starts_with(kKeyFolderStem)) return std::nullopt;
  name.remove_prefix(kKeyFolderStem.size());
  const auto dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  std::uint32_t pid = 0;
  const auto [end, err] = std::from_chars(name.data(), name.data() + dash, pid);
  if (err != std::errc() || end != name.data() + dash) return std::nullopt;
  return pid;
}

}  // namespace

std::optional<std::string> ship_name_from_key_file(std::string_view key_file_path) {
  const fs::path path = base::path_from_utf8(key_file_path);
  const fs::path component = path.filename();
  if (component.empty()) return std::nullopt;
  // The standard stem is the rule: the whole name for "..", ".key" or a name without a dot.
  const std::string stem = base::path_to_utf8(component.stem());
  if (!base::is_valid_utf8(stem)) return std::nullopt;
  std::string_view name = stem;
  while (name.starts_with('~')) name.remove_prefix(1);
  if (const auto dash = name.rfind('-'); dash != std::string_view::npos) {
    const std::string_view tail = name.substr(dash + 1);
    bool digits = true;
    for (char c : tail) digits = digits && c >= '0' && c <= '9';
    if (digits) name = name.substr(0, dash);
  }
  return std::string(name);
}

std::expected<std::string, std::string> read_key_text(std::string_view key_file_path) {
  const fs::path path = base::path_from_utf8(key_file_path);
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec) return std::unexpected(read_error(platform::os_error_text(ec)));
  if (!fs::is_regular_file(status)) {
    return std::unexpected(read_error(platform::os_error_text(std::make_error_code(
        fs::is_directory(status) ? std::errc::is_a_directory : std::errc::invalid_argument))));
  }
  if (fs::file_size(path, ec) > kMaxKeyFileBytes && !ec) {
    return std::unexpected(read_error("the file is too large to be a key file"));
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    const int error = errno != 0 ? errno : EACCES;
    return std::unexpected(
        read_error(platform::os_error_text(std::error_code(error, std::generic_category()))));
  }
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!base::is_valid_utf8(content)) {
    return std::unexpected(read_error("stream did not contain valid UTF-8"));
  }
  const std::string_view key = base::trim(content);
  if (key.empty()) return std::unexpected("Key file is empty");
  return std::string(key);
}

std::string key_folder_prefix() {
  return fmt::format("{}{}", kKeyFolderStem, platform::current_process_id());
}

std::expected<std::unique_ptr<platform::PrivateFile>, std::string> hand_key_to_runtime(
    std::string_view key_text) {
  return platform::write_private_file(key_folder_prefix(), "ship.key", key_text);
}

void keep_key_until_live(std::unique_ptr<platform::PrivateFile> key_file, std::uint32_t pid,
                         std::string pier_path, const state::AppHandle& app) {
  std::shared_ptr<platform::PrivateFile> held(std::move(key_file));
  kept_copies().add(held);
  auto keep = [held, pid, pier_path = std::move(pier_path), app] {
    const auto give_up = platform::steady_now() + kKeyFileLifetime;
    while (platform::is_process_alive(pid) && platform::steady_now() < give_up &&
           !is_live(app.state(), pier_path, pid)) {
      platform::sleep_for(kKeyFilePoll);
    }
    kept_copies().remove(held);
    held->remove_now();
  };
  // Without a thread the copy goes at once: nobody would be left to delete it.
  if (!platform::start_detached("key file", keep)) {
    kept_copies().remove(held);
    held->remove_now();
  }
}

void remove_key_copies() {
  kept_copies().clear();
}

void remove_stale_key_copies() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return;
  const std::uint32_t self = platform::current_process_id();
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = base::path_to_utf8(it->path().filename());
    const auto owner = key_folder_owner(name);
    if (!owner || *owner == self || platform::is_process_alive(*owner)) continue;
    // Only a real folder of the program's own making: never a link someone put there.
    std::error_code type_ec;
    if (!fs::is_directory(it->symlink_status(type_ec)) || type_ec) continue;
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
  }
}

}  // namespace zorvek::ships

#include "ships/key_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/clock.hpp"
#include "platform/os_error.hpp"
#include "platform/process_alive.hpp"
#include "platform/thread.hpp"

namespace zorvek::ships {

namespace {

namespace fs = std::filesystem;

// A key file holds one line of a few hundred bytes; anything far larger is not a key file, and
// reading it whole (or a device that never ends) must not exhaust memory.
constexpr std::uintmax_t kMaxKeyFileBytes = 1 << 20;

constexpr std::chrono::minutes kKeyFileLifetime{5};
constexpr std::chrono::milliseconds kKeyFilePoll{250};

std::string read_error(std::string_view why) {
  return fmt::format("Failed to read key file: {}", why);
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

std::expected<std::unique_ptr<platform::PrivateFile>, std::string> hand_key_to_runtime(
    std::string_view key_text) {
  return platform::write_private_file("zorvek-key", "ship.key", key_text);
}

void keep_key_until_exit(std::unique_ptr<platform::PrivateFile> key_file, std::uint32_t pid) {
  std::shared_ptr<platform::PrivateFile> held(std::move(key_file));
  auto keep = [held, pid] {
    const auto give_up = platform::steady_now() + kKeyFileLifetime;
    while (platform::is_process_alive(pid) && platform::steady_now() < give_up) {
      platform::sleep_for(kKeyFilePoll);
    }
  };
  // Without a thread `held` goes with this scope, and the file with it.
  (void)platform::start_detached("key file", keep);
}

}  // namespace zorvek::ships

/*
 * Finds a pier's lock files, reads a process id out of one and asks whether that process runs. The
 * readers end in read_lock_file_at, which sorts every outcome into a `LockFile` kind, so callers
 * get an answer and not an exception for bad content.
 */
#include "ships/pier_lock.hpp"

#include <system_error>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/file_status.hpp"
#include "platform/os_error.hpp"
#include "platform/process_alive.hpp"
#include "platform/read_file.hpp"

namespace zorvek::ships {

namespace {

constexpr std::size_t kMaxLockFileBytes = 4096;

}  // namespace

std::filesystem::path lock_file_path(std::string_view pier_path) {
  return base::path_from_utf8(pier_path) / ".urb" / "lock";
}

std::optional<std::uint32_t> parse_lock_pid(std::string_view content) {
  std::string_view text = base::trim(content);
  // Takes off one sign only: "++4242" keeps a "+", which then fails the digit test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value before the next step is at most 4294967295 and ten
    // times that plus 9 cannot overflow 64 bits, however long the text is.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

LockFile read_lock_file(std::string_view pier_path) {
  return read_lock_file_at(lock_file_path(pier_path));
}

std::vector<std::filesystem::path> pier_lock_files(std::string_view pier_path) {
  return {lock_file_path(pier_path), base::path_from_utf8(pier_path) / ".vere.lock"};
}

LockFile read_lock_file_at(const std::filesystem::path& path) {
  using Kind = LockFile::Kind;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return {Kind::Missing, {}, 0};
  if (std::filesystem::is_directory(status)) {
    return {Kind::Unreadable,
            platform::os_error_text(std::make_error_code(std::errc::is_a_directory)), 0};
  }
  // A lock file is a few digits; a pipe or a device in its place, even one swapped in after the
  // look above, is not waited on, and a link in a pier is not followed out of it.
  auto read = platform::read_regular_file(path, kMaxLockFileBytes, platform::LinkAtPath::kRefused);
  if (!read) return {Kind::Unreadable, read.error(), 0};
  const std::string& content = *read;
  // Tested before parsing, so bytes that are no text answer Unreadable with a reason instead of
  // Invalid.
  if (!base::is_valid_utf8(content)) {
    return {Kind::Unreadable, "stream did not contain valid UTF-8", 0};
  }
  const auto pid = parse_lock_pid(content);
  if (!pid) return {Kind::Invalid, {}, 0};
  return {Kind::Pid, {}, *pid};
}

bool is_pier_process_alive(std::string_view pier_path) {
  const LockFile lock = read_lock_file(pier_path);
  // The process is looked up only for the kind Pid; in the other kinds `pid` is a plain 0.
  return lock.kind == LockFile::Kind::Pid && platform::is_process_alive(lock.pid);
}

bool lock_file_present(std::string_view pier_path) {
  return platform::metadata_readable(lock_file_path(pier_path));
}

}  // namespace zorvek::ships

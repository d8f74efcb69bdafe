/*
 * Keeps what a ship's terminal prints in one text file per pier and clears out old files. An
 * appended line is stripped of its line end, made harmless to display by visible_text, stamped
 * with the clock's seconds and added to the file that ship_log_file_name derives from the pier
 * path. Appending and opening both go through ensure_logs_folder and so create the folder; pruning
 * only looks at one that exists. The functions share no state in memory, just the folder on disk.
 */
#include "ships/ship_logs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/path_text.hpp"
#include "base/stable_hash.hpp"
#include "base/text.hpp"
#include "platform/append_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_status.hpp"
#include "platform/opener.hpp"
#include "platform/os_error.hpp"

namespace zorvek::ships {

namespace {

// Counts decoded characters of the path, each of which becomes one ASCII byte in the name.
constexpr std::size_t kMaxBaseChars = 48;
// 14 days of 86,400 seconds. The comparison is strict, so a file of exactly this age stays.
constexpr auto kMaxAge = std::chrono::seconds(1'209'600);

bool is_name_char(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The system may report a refusal under either code, so both are checked.
bool is_access_denied(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// The line as the file holds it: every C0 and C1 control character but the tab, and any byte
// that is not part of a UTF-8 character, written out as an escape ("\x1b", "\u009b"), so
// showing the file in a terminal prints the runtime's colour codes, title and clipboard
// sequences as text instead of acting on them.
std::string visible_text(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t pos = 0;
  while (pos < line.size()) {
    // Unsigned, so that bytes from 0x80 up compare and print as 80 to ff instead of as negative
    // numbers.
    const auto byte = static_cast<unsigned char>(line[pos]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    // decode_one moves pos, so the start is kept for copying the character's bytes or for stepping
    // back.
    const std::size_t start = pos;
    const auto c = base::decode_one(line, pos);
    if (!c) {
      // Go on exactly one byte after the bad one, wherever decoding left pos: the loop always
      // advances, and the bytes that follow get their own chance to decode.
      pos = start + 1;
      out += fmt::format("\\x{:02x}", byte);
    } else if (*c == '\t' || (*c >= 0x20 && *c < 0x80) || *c > 0x9F) {
      out.append(line.substr(start, pos - start));
    } else if (*c < 0x80) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(*c));
    } else {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(*c));
    }
  }
  return out;
}

std::expected<std::filesystem::path, std::string> ensure_logs_folder(
    const std::filesystem::path& data_dir) {
  auto folder = data_dir / base::path_from_utf8(kShipLogsFolder);
  std::error_code ec;
  // Creates the data folder too if it is absent; a folder already there is no error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  return folder;
}

}  // namespace

std::string ship_log_file_name(std::string_view pier_path) {
  // Both separators count on every platform. A path that ends in one leaves an empty last part,
  // which becomes "ship" below.
  const auto cut = pier_path.find_last_of("/\\");
  const std::string_view last =
      cut == std::string_view::npos ? pier_path : pier_path.substr(cut + 1);
  std::string base;
  std::size_t chars = 0;
  std::size_t pos = 0;
  while (pos < last.size() && chars < kMaxBaseChars) {
    auto c = base::decode_one(last, pos);
    if (!c) ++pos;
    // Works by character, not byte: the two-byte "ö" in "zöd" gives a single '_', so "z_d".
    base.push_back(c && is_name_char(*c) ? static_cast<char>(*c) : '_');
    ++chars;
  }
  if (base.empty()) base = "ship";
  // The hash covers the whole path, so piers of the same name in different folders get separate
  // files.
  return fmt::format("{}-{}.log.txt", base, base::hex16(base::stable_hash(pier_path)));
}

std::expected<void, std::string> append_ship_log_line(const std::filesystem::path& data_dir,
                                                      std::string_view pier_path,
                                                      std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // Must come before the folder is made, so that an empty line leaves the disk untouched.
  if (line.empty()) return {};
  auto folder = ensure_logs_folder(data_dir);
  if (!folder) return std::unexpected(folder.error());
  const auto file = *folder / base::path_from_utf8(ship_log_file_name(pier_path));
  // A clock set before 1970 is recorded as 0 instead of a negative stamp.
  const std::int64_t secs = std::max<std::int64_t>(0, platform::unix_seconds());
  return platform::append_to_file(file, fmt::format("[{}] {}\n", secs, visible_text(line)));
}

std::expected<void, std::string> open_ship_logs_folder(const std::filesystem::path& data_dir) {
  auto folder = ensure_logs_folder(data_dir);
  if (!folder) return std::unexpected(folder.error());
  return platform::open_in_file_manager(*folder);
}

std::expected<void, std::string> prune_ship_logs(const std::filesystem::path& data_dir) {
  const auto folder = data_dir / base::path_from_utf8(kShipLogsFolder);
  if (!platform::metadata_readable(folder)) return {};
  const auto now = platform::now();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(platform::os_error_text(ec));
    const auto& entry = *it;
    // Separate from ec, so trouble with one entry is not mistaken for a failure of the listing.
    std::error_code entry_ec;
    const bool regular = entry.is_regular_file(entry_ec);
    if (entry_ec) {
      if (is_access_denied(entry_ec)) continue;
      // A link that leads nowhere is simply not a file.
      if (entry_ec == std::errc::no_such_file_or_directory) continue;
      return std::unexpected(platform::os_error_text(entry_ec));
    }
    if (!regular) continue;
    const auto written = entry.last_write_time(entry_ec);
    if (entry_ec) {
      if (is_access_denied(entry_ec)) continue;
      return std::unexpected(platform::os_error_text(entry_ec));
    }
    const auto written_sys = std::filesystem::file_time_type::clock::to_sys(written);
    // A file dated in the future counts as brand new.
    const auto age =
        written_sys > now ? std::chrono::system_clock::duration::zero() : now - written_sys;
    if (age > kMaxAge) {
      // Deliberately unread: a file that cannot be removed must not stop the others from being
      // pruned.
      std::error_code remove_ec;
      std::filesystem::remove(entry.path(), remove_ec);
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without
  // reaching its own check and the error has to be picked up here.
  if (ec) return std::unexpected(platform::os_error_text(ec));
  return {};
}

}  // namespace zorvek::ships

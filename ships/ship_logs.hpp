// Ship log files: one append-only text file per pier in the data folder's "ship-logs" folder.
//
// The page sends every terminal line of a ship back with `append_ship_log_line`, the only writer
// of these files. Each line is "[{unix seconds}] {text}\n". The file name comes from the pier path
// exactly as given, so the same pier path always finds the same file:
//
//   ship_log_file_name("C:\\ships\\zod") == "zod-7376e20424a85129.log.txt"
//
// Every error text is the system's own, with no prefix.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zorvek::ships {

inline constexpr std::string_view kShipLogsFolder = "ship-logs";

// Base (the last path component, characters other than ASCII letters, digits and '-' made '_',
// "ship" when empty, at most 48 characters), '-', the pier path's stable hash, ".log.txt".
[[nodiscard]] std::string ship_log_file_name(std::string_view pier_path);

// Appends one line (trailing CR/LF removed; nothing at all when nothing is left). Control
// characters other than the tab, C0 and C1 alike, are written as visible escapes: "\x1b" for
// ESC, "\u009b" for U+009B; a byte that is not part of a UTF-8 character as "\x9b".
[[nodiscard]] std::expected<void, std::string> append_ship_log_line(
    const std::filesystem::path& data_dir, std::string_view pier_path, std::string_view line);

// Creates the ship-logs folder if needed and shows it in the file manager.
[[nodiscard]] std::expected<void, std::string> open_ship_logs_folder(
    const std::filesystem::path& data_dir);

// Deletes regular files in the ship-logs folder last written more than 14 days ago. A missing
// folder is nothing to do; files that cannot be deleted are passed over.
[[nodiscard]] std::expected<void, std::string> prune_ship_logs(
    const std::filesystem::path& data_dir);

}  // namespace zorvek::ships

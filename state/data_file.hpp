// The program's two data files (ships and schedules): the list of records each holds, reading
// and writing one whole, and keeping one that could not be read.
//
// Both files are one JSON array of records, read and written by the same rules here; what a
// record is, what refuses one and what repairs one on loading stay with each file
// (ships_file.hpp, schedules_file.hpp).
//
//   auto text = format_record_list(ships, ship_to_json);              // two-space layout
//   auto ships = parse_record_list<ShipInfo>(*text, ship_from_json);  // refused whole, or all
//
// Loading turns a file that was there at start but could not be read into an empty list, and
// the next save would replace it. Whatever the user had in it would be lost, so the first save
// moves it aside first, to a name of its own beside it (private to the user)
// ("zorvek_ships.json.unreadable-1765800000"), once:
//
//   unreadable.remember(path);                    // at load
//   if (auto kept = unreadable.keep_aside("ships"); !kept) return kept;   // before each save
//
// Not locked itself: each owner calls it under the lock that already keeps its saves apart.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_status.hpp"
#include "state/json_read.hpp"

namespace zorvek::state {

// The whole file as bytes, or nothing when it cannot be opened or read, is not a regular file or
// holds more than `platform::kMaxDataFileBytes`.
[[nodiscard]] std::optional<std::string> read_data_file(const std::filesystem::path& path);

class UnreadableFile {
 public:
  void remember(std::filesystem::path path) { path_ = std::move(path); }

  // Moves the remembered file aside, unless it is gone by now, and forgets it. `what` names
  // the file in the printed note ("ships", "schedules"). The error is the system's text; the
  // caller must then not replace the file.
  [[nodiscard]] std::expected<void, std::string> keep_aside(std::string_view what);

 private:
  std::optional<std::filesystem::path> path_;
};

// The text of a list: one JSON array, two-space records, four-space keys, "\n" line ends, no
// byte-order mark and nothing after the closing bracket; an empty list is "[]".
[[nodiscard]] std::expected<std::string, std::string> format_json_list(const Json& list);

// The items of a file text; refused, with the reader's text, when the text is not UTF-8 or not
// one JSON array (a byte-order mark, a cut tail, text after it, an object), or repeats a key.
[[nodiscard]] Read<Json> parse_json_list(std::string_view text);

// The text of `records`, each written by `to_json` (a `Json`, or the error that stops it).
template <typename Record, typename ToJson>
[[nodiscard]] std::expected<std::string, std::string> format_record_list(
    const std::vector<Record>& records, ToJson to_json) {
  Json list = Json::array();
  for (const auto& record : records) {
    std::expected<Json, std::string> item = to_json(record);
    if (!item) return std::unexpected(std::move(item).error());
    list.push_back(std::move(*item));
  }
  return format_json_list(list);
}

// The records of a file text, each read by `from_json`; one record it refuses refuses all.
template <typename Record, typename FromJson>
[[nodiscard]] Read<std::vector<Record>> parse_record_list(std::string_view text,
                                                          FromJson from_json) {
  auto items = parse_json_list(text);
  if (!items) return std::unexpected(std::move(items).error());
  std::vector<Record> records;
  for (const auto& item : *items) {
    Read<Record> record = from_json(item);
    if (!record) return std::unexpected(std::move(record).error());
    records.push_back(std::move(*record));
  }
  return records;
}

// The records of the data file at `path`, its text read by `parse`: none when there is no
// file, an error when there is one that cannot be read or whose text `parse` refuses.
template <typename Record>
[[nodiscard]] Read<std::vector<Record>> read_record_file(
    const std::filesystem::path& path, Read<std::vector<Record>> (*parse)(std::string_view)) {
  if (!platform::metadata_readable(path)) return std::vector<Record>{};
  auto text = read_data_file(path);
  if (!text) return std::unexpected(std::string("the file could not be read"));
  return parse(*text);
}

// Writes `text` as the file `name` in `data_dir` (made when missing), replacing it in one step,
// once the file that `unreadable` remembers is kept aside (`what` names it, as for
// `keep_aside`). The error is the first failing step's text; the file is then not replaced.
[[nodiscard]] std::expected<void, std::string> write_record_file(
    const std::filesystem::path& data_dir, std::string_view name, std::string_view text,
    UnreadableFile& unreadable, std::string_view what);

}  // namespace zorvek::state

// The program's two data files (ships and schedules): reading one whole, and keeping one that
// could not be read.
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

}  // namespace zorvek::state

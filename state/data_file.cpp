/*
 * Reads, formats and replaces the JSON list files, and rescues a file that could not be parsed or
 * read before a save overwrites it. A save goes through write_record_file, which makes the folder,
 * has UnreadableFile move the remembered file aside, and only then writes. A failure at any step
 * returns its error text and leaves the later steps undone.
 */
#include "state/data_file.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "base/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/console.hpp"
#include "platform/os_error.hpp"
#include "platform/read_file.hpp"

namespace zorvek::state {

namespace {

// Moves the file to a name of its own beside it. Renaming keeps whatever sits there, also a
// pipe or a link, without reading it; the kept file is the user's alone, like the data files.
std::expected<std::filesystem::path, std::string> move_beside(const std::filesystem::path& file) {
  const auto stamp = platform::unix_seconds();
  // The stamp is taken once and the counter makes the name unique: for ships.json at 1765800000
  // the first try is ships.json.unreadable-1765800000, the next
  // ships.json.unreadable-1765800000-1.
  for (int attempt = 0;; ++attempt) {
    const auto base = base::path_to_utf8(file.filename());
    auto name = attempt == 0 ? fmt::format("{}.unreadable-{}", base, stamp)
                             : fmt::format("{}.unreadable-{}-{}", base, stamp, attempt);
    auto kept = file.parent_path() / base::path_from_utf8(name);
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link also counts as a taken name.
    // Without this check a rename could replace an earlier kept copy.
    if (std::filesystem::exists(std::filesystem::symlink_status(kept, ec))) continue;
    std::filesystem::rename(file, kept, ec);
    if (ec) return std::unexpected(platform::os_error_text(ec));
    // Setting permissions follows links, so a kept link is left out or its target would be
    // changed. A failure here is ignored, since the file has already been moved.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(kept, ec))) {
      std::filesystem::permissions(
          kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    }
    return kept;
  }
}

}  // namespace

std::optional<std::string> read_data_file(const std::filesystem::path& path) {
  // Only a regular file, and a bounded one: a pipe or a device in its place must not hang the
  // start or fill the memory.
  auto bytes = platform::read_regular_file(path, platform::kMaxDataFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<std::string, std::string> format_json_list(const Json& list) {
  try {
    // Bytes that are not valid UTF-8 become the replacement character; the default handler would
    // throw on them and stop the save.
    return list.dump(2, ' ', false, Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

Read<Json> parse_json_list(std::string_view text) {
  // Checked before parsing, so bad bytes get this error text and not one from the parser.
  if (!base::is_valid_utf8(text)) return std::unexpected("stream did not contain valid UTF-8");
  auto root = parse_json_keeping_duplicates(text);
  if (!root) return std::unexpected(root.error());
  if (!root->is_array()) return std::unexpected(invalid_type(*root, "a sequence"));
  return std::move(*root);
}

std::expected<void, std::string> write_record_file(const std::filesystem::path& data_dir,
                                                   std::string_view name, std::string_view text,
                                                   UnreadableFile& unreadable,
                                                   std::string_view what) {
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  // Returning here keeps the old file in place when it could not be moved aside; writing anyway
  // would destroy the only copy.
  if (auto kept = unreadable.keep_aside(what); !kept) return std::unexpected(kept.error());
  return platform::write_file_atomic(data_dir / name, text);
}

std::expected<void, std::string> UnreadableFile::keep_aside(std::string_view what) {
  if (!path_) return {};
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(*path_, ec))) {
    // Nothing is left to rescue, so the path is forgotten and the save may go ahead.
    path_.reset();
    return {};
  }
  auto kept = move_beside(*path_);
  if (!kept) {
    platform::write_stderr_line(fmt::format(
        "[zorvek] Failed to keep a copy of the unreadable {} file: {}", what, kept.error()));
    // The path stays remembered, so the next save tries the move again and is refused too if that
    // fails.
    return std::unexpected(kept.error());
  }
  platform::write_stderr_line(
      fmt::format("[zorvek] The {} file could not be read; a copy was kept at {}", what,
                  base::path_to_utf8(*kept)));
  // Forgotten only after the move succeeded; later saves then replace the file without making
  // another copy.
  path_.reset();
  return {};
}

}  // namespace zorvek::state

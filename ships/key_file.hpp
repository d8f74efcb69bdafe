// What a key-file boot takes from the key file: the ship's name from the file's name, and the key
// itself, which goes to the runtime through a private file and nowhere else.
//
//   ships::ship_name_from_key_file("C:\\Keys\\~sampel-palnet-1.key");   // "sampel-palnet"
//   auto key = ships::read_key_text(path);          // trimmed content, or the error text
//   auto file = ships::hand_key_to_runtime(*key);   // `-k` argument for the runtime
//   ships::keep_key_until_live(std::move(*file), pid, pier_path, app);
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/private_file.hpp"
#include "state/app_handle.hpp"

namespace zorvek::ships {

// The ship name of a key file: the stem of the path's last component (the component without the
// part from its last dot on; the whole component when it has no dot, when its only dot is its
// first character, and for ".."), every leading "~" removed, and, when every character after the
// last "-" is an ASCII digit (or nothing follows it), cut before that "-". Nothing when the path
// has no last component or the stem is not valid UTF-8.
[[nodiscard]] std::optional<std::string> ship_name_from_key_file(std::string_view key_file_path);

// The key file's whole content as UTF-8 with Unicode white space trimmed from both ends. Fails
// with "Failed to read key file: {}" (the system's or the reader's text) or "Key file is empty".
// No error text quotes the content.
[[nodiscard]] std::expected<std::string, std::string> read_key_text(std::string_view key_file_path);

// Writes the key into a private file for the runtime's `-k` option, in a folder whose name
// carries this process's id (`zorvek-key-<pid>-<random>` in the temporary folder), so that a
// later start can tell a copy whose program is gone. The file lives as long as the handle; see
// `keep_key_until_live`.
[[nodiscard]] std::expected<std::unique_ptr<platform::PrivateFile>, std::string>
hand_key_to_runtime(std::string_view key_text);

// Keeps the key copy only while the runtime may still need it: it is deleted, from a background
// thread, as soon as the ship `pier_path` with the runtime `pid` is live (its record "running"),
// the runtime has ended, or at the latest `kKeyFileLifetime` after the start. If no thread can
// be started the copy is deleted at once. `remove_key_copies` takes every copy still kept.
void keep_key_until_live(std::unique_ptr<platform::PrivateFile> key_file, std::uint32_t pid,
                         std::string pier_path, const state::AppHandle& app);

// Deletes every key copy this process still keeps: the program ends, and a runtime that is
// still booting then has read its key long ago.
void remove_key_copies();

// Deletes the key copies of earlier runs of the program whose process no longer runs (a run
// that was killed, or ended while a key-file boot was under way). Copies of live processes stay.
void remove_stale_key_copies();

// The folder-name prefix of this process's key copies, "zorvek-key-<pid>".
[[nodiscard]] std::string key_folder_prefix();

}  // namespace zorvek::ships

// The page files compiled into the program.
//
// Each entry is a web path ("/index.html", "/1F680.svg") and the brotli stream of the file's
// bytes; the build lays the entries out in the slots of a perfect-hash index, so `find_asset`
// costs one hash and one comparison. The table also carries the one script hash that a content
// security policy would name to admit the page script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "web/native/asset_index.hpp"

namespace zorvek::web {

struct AssetEntry {
  std::string_view path;
  std::span<const std::uint8_t> compressed;
  std::size_t plain_size = 0;
};

struct AssetTable {
  // In slot order: entries[asset_slot(key, displacements, e.path, entries.size())] is e.
  std::span<const AssetEntry> entries;
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
  // "'sha256-" + base64 of the page script's SHA-256 digest + "'".
  std::string_view script_hash;
};

// The entry with exactly `path`, or nullptr.
[[nodiscard]] const AssetEntry* find_asset(const AssetTable& table, std::string_view path);

}  // namespace zorvek::web

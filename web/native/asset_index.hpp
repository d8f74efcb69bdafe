// The perfect-hash index of the page files.
//
// The build computes it once over the table's paths; at run time a lookup hashes the path, picks
// the one slot it can be in and compares that entry's path: no search, whatever the table holds.
// Paths are split into buckets of about five; each bucket gets a displacement pair chosen so that
// every path of the table lands on a slot of its own.
//
//   auto index = build_asset_index(paths);               // at build time
//   std::size_t slot = asset_slot(index->key, index->displacements, path, paths.size());
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvek::web {

using Displacement = std::pair<std::uint32_t, std::uint32_t>;

// The slot of `path` among `count` slots (0 when `count` or `displacements` is empty). A path
// that is not in the table still gets a slot: the caller compares the entry found there.
[[nodiscard]] std::size_t asset_slot(std::uint64_t key, std::span<const Displacement> displacements,
                                     std::string_view path, std::size_t count);

struct AssetIndex {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;
  // slot_of[i] is the slot of paths[i].
  std::vector<std::size_t> slot_of;
};

// Finds a key and displacements that put every one of `paths` (no duplicates) on its own slot.
[[nodiscard]] std::expected<AssetIndex, std::string> build_asset_index(
    std::span<const std::string> paths);

}  // namespace zorvek::web

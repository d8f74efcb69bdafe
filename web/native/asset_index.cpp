/*
 * Gives each path of a fixed set its own slot through a two-level hash. hash_path turns a key and
 * a path into a bucket number and two further values; the bucket selects a displacement pair, and
 * displaced combines that pair with the two values into a slot. build_asset_index tries keys and
 * pairs until no two paths collide, and asset_slot repeats the same arithmetic with the stored
 * results, so a change to the hashing on one side alone sends lookups to wrong entries.
 */
#include "web/native/asset_index.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace zorvek::web {
namespace {

constexpr std::size_t kPathsPerBucket = 5;

struct PathHashes {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// FNV-1a over the path from a keyed start, then two rounds of mixing for the three values. The
// build and the program must agree on it forever after a table is generated, and it must be
// cheap: it runs on every page request.
PathHashes hash_path(std::uint64_t key, std::string_view path) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(key);
  for (unsigned char c : path) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix(h);
  const std::uint64_t b = mix(a);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(b),
          static_cast<std::uint32_t>(b >> 32)};
}

// The 64-bit sum cannot wrap: with all 32-bit inputs at their maximum it is (2^32-1)^2 +
// 2*(2^32-1) = 2^64-1. The caller must pass a nonzero count.
std::size_t displaced(const PathHashes& h, const Displacement& d, std::size_t count) {
  const std::uint64_t v =
      static_cast<std::uint64_t>(d.second) + static_cast<std::uint64_t>(h.f1) * d.first + h.f2;
  return static_cast<std::size_t>(v % count);
}

// Rounds up, so 53 paths give (53 + 4) / 5 = 11 buckets. An empty set still gets one, which keeps
// the modulo by the bucket count valid.
std::size_t bucket_count(std::size_t paths) {
  return std::max<std::size_t>(1, (paths + kPathsPerBucket - 1) / kPathsPerBucket);
}

}  // namespace

std::size_t asset_slot(std::uint64_t key, std::span<const Displacement> displacements,
                       std::string_view path, std::size_t count) {
  if (count == 0 || displacements.empty()) return 0;
  const PathHashes h = hash_path(key, path);
  return displaced(h, displacements[h.bucket % displacements.size()], count);
}

std::expected<AssetIndex, std::string> build_asset_index(std::span<const std::string> paths) {
  if (std::set<std::string>(paths.begin(), paths.end()).size() != paths.size()) {
    return std::unexpected(std::string("page file paths are not unique"));
  }
  const std::size_t n = paths.size();
  const std::size_t buckets = bucket_count(n);
  // A key rarely fails; the bound only stops an endless loop on a broken hash.
  for (std::uint64_t key = 1; key < 1000; ++key) {
    std::vector<PathHashes> hashes;
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < n; ++i) {
      hashes.push_back(hash_path(key, paths[i]));
      members[hashes.back().bucket % buckets].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    // Large buckets go first, while many slots are free. A bucket of one path fits whatever slot
    // is left, because with d1 = 0 the d2 loop walks it through all n slots.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return members[a].size() > members[b].size();
    });

    AssetIndex index{key, std::vector<Displacement>(buckets), std::vector<std::size_t>(n)};
    std::vector<bool> taken(n, false);
    bool placed_all = true;
    for (std::size_t b : order) {
      if (members[b].empty()) continue;
      bool placed = false;
      for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          std::vector<std::size_t> slots;
          bool clash = false;
          for (std::size_t i : members[b]) {
            const std::size_t slot = displaced(hashes[i], {d1, d2}, n);
            // taken is updated only once a whole bucket fits, so two paths of this bucket meeting
            // on one slot show up only in slots.
            if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
              clash = true;
              break;
            }
            slots.push_back(slot);
          }
          if (clash) continue;
          for (std::size_t k = 0; k < slots.size(); ++k) {
            taken[slots[k]] = true;
            index.slot_of[members[b][k]] = slots[k];
          }
          index.displacements[b] = {d1, d2};
          placed = true;
        }
      }
      // One bucket without a fitting pair spoils the key; the next key starts over with new hashes
      // and an empty taken.
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) return index;
  }
  return std::unexpected(fmt::format("no perfect hash found for {} page files", n));
}

}  // namespace zorvek::web

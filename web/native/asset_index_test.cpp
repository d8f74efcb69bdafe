/*
 * Checks that the slots recorded while building an index agree with those computed by a lookup,
 * and that duplicate and empty path sets are handled.
 */
#include "web/native/asset_index.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>

namespace zorvek::web {
namespace {

TEST(AssetIndex, PutsEveryPathOnASlotOfItsOwnForManyTableSizes) {
  // The sizes sit around the bucket limits: 5 paths still share one bucket, 6 need two, and 200
  // need 40.
  for (std::size_t n : {1u, 2u, 5u, 6u, 53u, 200u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < n; ++i) paths.push_back(fmt::format("/assets/file-{}.svg", i));
    auto index = build_asset_index(paths);
    ASSERT_TRUE(index.has_value()) << index.error();
    std::set<std::size_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t slot = asset_slot(index->key, index->displacements, paths[i], n);
      EXPECT_EQ(slot, index->slot_of[i]);
      EXPECT_LT(slot, n);
      slots.insert(slot);
    }
    // A set drops repeats, so n distinct values below n mean that the slots are filled without
    // gaps.
    EXPECT_EQ(slots.size(), n);
  }
}

TEST(AssetIndex, RefusesDuplicatePathsAndHandlesAnEmptyTable) {
  const std::vector<std::string> twice{"/a", "/a"};
  EXPECT_FALSE(build_asset_index(twice).has_value());
  const std::vector<std::string> none;
  auto index = build_asset_index(none);
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(asset_slot(index->key, index->displacements, "/x", 0), 0u);
}

}  // namespace
}  // namespace zorvek::web

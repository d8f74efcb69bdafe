/*
 * Checks the climb for "public" folders on path values alone, then walks real scratch folders
 * containing links. The link tests cover a folder link that leads back to its own ancestor and
 * file links that resolve to nothing. They are skipped where the system refuses to create links.
 */
#include "app/svg_icons.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/scratch_files.hpp"

namespace zorvek::app {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(FindPublicIconDirs, TakesTheBaseAndFiveAncestorsWithoutRepeats) {
  const auto root = std::filesystem::path("/");
  Paths deep;
  // The base is seven levels deep, so six candidates reach up to "/a/b" and leave out "/a" and the
  // root.
  find_public_icon_dirs(root / "a" / "b" / "c" / "d" / "e" / "f" / "g", deep);
  Paths expected;
  for (auto tail : {"a/b/c/d/e/f/g", "a/b/c/d/e/f", "a/b/c/d/e", "a/b/c/d", "a/b/c", "a/b"}) {
    expected.push_back(root / std::filesystem::path(tail) / "public");
  }
  EXPECT_EQ(deep, expected);

  Paths shallow;
  find_public_icon_dirs(root / "apps" / "zv", shallow);
  EXPECT_EQ(shallow,
            (Paths{root / "apps" / "zv" / "public", root / "apps" / "public", root / "public"}));
  // The same base again, and a base inside it, add only what is new.
  find_public_icon_dirs(root / "apps" / "zv", shallow);
  // Climbing from "bin" meets three folders already listed, so just its own "public" is appended,
  // behind the older entries even though it is deeper.
  find_public_icon_dirs(root / "apps" / "zv" / "bin", shallow);
  EXPECT_EQ(shallow, (Paths{root / "apps" / "zv" / "public", root / "apps" / "public",
                            root / "public", root / "apps" / "zv" / "bin" / "public"}));
}

TEST(CollectSvgIcons, AFolderLinkBackIntoItsOwnTreeEndsTheWalk) {
  auto dir = testing::scratch_dir("icons-loop");
  std::filesystem::create_directories(dir / "public" / "inner");
  { std::ofstream(dir / "public" / "inner" / "i.svg") << "<svg/>"; }
  std::error_code ec;
  // The walk goes from public to inner to back, which resolves to public again while that is still
  // open. Without the check on open folders, i.svg would also turn up under "/inner/back/inner".
  std::filesystem::create_directory_symlink(dir / "public", dir / "public" / "inner" / "back", ec);
  if (ec) GTEST_SKIP() << "folder links are not available here: " << ec.message();
  std::vector<std::string> icons;
  ASSERT_TRUE(collect_svg_icons(dir / "public", "", icons));
  EXPECT_EQ(icons, (std::vector<std::string>{"/inner/i.svg"}));
}

TEST(CollectSvgIcons, LinksThatLeadNowhereAreListedByTheirNames) {
  auto dir = testing::scratch_dir("icons-dangling");
  std::filesystem::create_directories(dir / "public");
  { std::ofstream(dir / "public" / "real.svg") << "<svg/>"; }
  std::error_code ec;
  // The target is not created, so following this link finds no file.
  std::filesystem::create_symlink(dir / "public" / "gone.svg", dir / "public" / "dangling.svg", ec);
  if (ec) GTEST_SKIP() << "links are not available here: " << ec.message();
  // This link points at itself, and the next two point at each other, so resolving them goes round
  // in circles instead of ending at a missing file.
  std::filesystem::create_symlink(dir / "public" / "x.svg", dir / "public" / "x.svg");
  std::filesystem::create_symlink(dir / "public" / "b.svg", dir / "public" / "a.svg");
  std::filesystem::create_symlink(dir / "public" / "a.svg", dir / "public" / "b.svg");
  std::vector<std::string> icons;
  auto found = collect_svg_icons(dir / "public", "", icons);
  ASSERT_TRUE(found) << found.error();
  // `collect_svg_icons` appends in directory order, which is unspecified, so sort before
  // comparing.
  std::sort(icons.begin(), icons.end());
  EXPECT_EQ(icons,
            (std::vector<std::string>{"/a.svg", "/b.svg", "/dangling.svg", "/real.svg", "/x.svg"}));
}

}  // namespace
}  // namespace zorvek::app

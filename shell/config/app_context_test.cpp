/*
 * Checks the context handed to the window shell against literal values, so a changed setting or a
 * changed number of permitted commands shows up here, and samples single pixels of the generated
 * icon to confirm its star, ground and transparent corners.
 */
#include "shell/config/app_context.hpp"

#include <gtest/gtest.h>

#include "shell/config/window_icon.hpp"

namespace zorvek::shell {
namespace {

TEST(AppContext, CarriesTheBuiltInConfiguration) {
  const web::AssetTable assets{};
  const AppContext context = build_app_context(assets);
  EXPECT_EQ(context.config.version, "0.1.0");
  EXPECT_EQ(context.config.identifier, "com.ostrivane.zorvek");
  const WindowSettings& w = context.config.window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Zorvek");
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.decorations);
  // The addresses are compared because the context stores a pointer to the caller's table, which
  // must outlive it.
  EXPECT_EQ(context.assets, &assets);
  EXPECT_EQ(context.permissions.allowed.size(), 100u);
  EXPECT_NE(context.window_icon, nullptr);

  const UpdaterSettings& updater = context.config.updater;
  EXPECT_TRUE(updater.endpoint.ends_with("/updates/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_EQ(updater.pubkey.size(), 152u);
}

TEST(WindowIcon, IsAWhiteStarOnDarkBlue) {
  const auto& icon = window_icon_rgba();
  const auto pixel = [&](int x, int y) {
    return &icon[static_cast<std::size_t>((y * 32 + x) * 4)];
  };
  // The star's centre is white and opaque.
  EXPECT_EQ(pixel(16, 15)[0], 255);
  EXPECT_EQ(pixel(16, 15)[3], 255);
  // Between star and rings the ground is dark blue.
  const std::uint8_t* ground = pixel(16, 7);
  // This pixel's samples lie about 8.1 to 8.9 from the centre, past the star's 7.5 and short of
  // the first ring's 9.6, so none is white.
  EXPECT_LT(ground[0], 0x40);
  EXPECT_GT(ground[2], ground[0]);
  EXPECT_EQ(ground[3], 255);
  // The corners lie outside the round ground.
  EXPECT_EQ(pixel(0, 0)[3], 0);
}

}  // namespace
}  // namespace zorvek::shell

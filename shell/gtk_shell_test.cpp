#include "shell/gtk_shell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/environment.hpp"
#include "state/ship_state.hpp"

namespace zorvek::shell {
namespace {

TEST(GtkShell, WithoutAWindowSystemRunFailsWithoutCallingSetup) {
  // This test program never opens a window elsewhere, so the display can be taken away here.
  zorvek::platform::unset_environment_variable("DISPLAY");
  zorvek::platform::unset_environment_variable("WAYLAND_DISPLAY");
  GtkShell shell({.commands = {}, .on_page_loaded = {}});
  shell.build_context();
  bool setup_called = false;
  testing::internal::CaptureStderr();
  const int code = shell.run(std::make_shared<state::ShipState>("/nonexistent/zorvek"),
                             [&](const state::AppHandle&) { setup_called = true; });
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_FALSE(setup_called);
  EXPECT_NE(printed.find("Running the application failed"), std::string::npos) << printed;
}

}  // namespace
}  // namespace zorvek::shell

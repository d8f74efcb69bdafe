#include "shell/relaunch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/stub_child.hpp"

namespace zorvek::shell {
namespace {

// A started program that has already ended.
std::unique_ptr<platform::Child> ended_child() {
  auto child = std::make_unique<testing::StubChild>();
  child->ended = true;
  return child;
}

TEST(Relaunch, StartsTheProgramItselfMarkedAsARelaunch) {
  platform::SpawnOptions seen;
  const SpawnFn spawn = [&](const platform::SpawnOptions& options)
      -> std::expected<std::unique_ptr<platform::Child>, std::string> {
    seen = options;
    return ended_child();
  };
  ASSERT_TRUE(start_new_instance("/opt/zorvek/zorvek", spawn).has_value());
  EXPECT_EQ(seen.argv, std::vector<std::string>{"/opt/zorvek/zorvek"});
  // The new instance starts while this one still holds the instance lock; the mark makes it
  // wait for the lock instead of ending at once as a second instance would.
  const std::vector<std::pair<std::string, std::string>> relaunch = {{"ZORVEK_RELAUNCH", "1"}};
  EXPECT_EQ(seen.extra_env, relaunch);
}

TEST(Relaunch, ReportsAProgramThatCannotStart) {
  const SpawnFn failing = [](const platform::SpawnOptions&)
      -> std::expected<std::unique_ptr<platform::Child>, std::string> {
    return std::unexpected(std::string("No such file or directory (os error 2)"));
  };
  EXPECT_EQ(start_new_instance("/opt/zorvek/zorvek", failing).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zorvek::shell

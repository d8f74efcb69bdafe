/*
 * Checks which folder roaming_app_data_dir picks for different values of XDG_DATA_HOME. Each table
 * row is applied through scoped overrides, so the process environment is back as it was once the
 * row ends.
 */
#include "platform/app_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zorvek::platform {
namespace {

// Sets or clears one variable for the length of a scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string before the change below, since setenv or unsetenv may invalidate the
    // pointer getenv returned. old_ stays empty for a variable that was unset, and the destructor
    // then unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Held as a bare pointer, so the name must outlive the object; the string literals passed here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(RoamingAppDataDir, FollowsXdgDataHomeElseTheHomeFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", std::filesystem::path("/data/xdg")},
      {"relative/xdg", "/home/u", std::filesystem::path("/home/u/.local/share")},
      {"", "/home/u", std::filesystem::path("/home/u/.local/share")},
      {nullptr, "/home/u", std::filesystem::path("/home/u/.local/share")},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(roaming_app_data_dir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
}  // namespace zorvek::platform

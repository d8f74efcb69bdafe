#include "runtime/release.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime_names.hpp"

namespace zorvek::runtime {
namespace {

// The archive path is the form of the runtime's public release page, so the built-in host must
// be that page's host.
TEST(ReleaseHost, BuiltInHostServesTheReleasePage) {
  set_release_host(std::nullopt);
  EXPECT_EQ(release_archive_url(), "https://github.com/urbit/vere/releases/latest/download/" +
                                       std::string(platform::release_archive_name()));
}

}  // namespace
}  // namespace zorvek::runtime

#include "platform/instance_lock.hpp"

#include <gtest/gtest.h>

#include "tests/support/scratch_files.hpp"

namespace zorvek::platform {
namespace {

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  // Within one process a second open of the same lock stands for a second instance.
  testing::TempDir folder;
  auto first = acquire_instance_lock("test-instance-lock", folder.path());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);
  auto second = acquire_instance_lock("test-instance-lock", folder.path());
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(*second);
  auto other_key = acquire_instance_lock("test-instance-lock-other", folder.path());
  ASSERT_TRUE(other_key);
  EXPECT_TRUE(*other_key);
  first->reset();
  auto again = acquire_instance_lock("test-instance-lock", folder.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
}

}  // namespace
}  // namespace zorvek::platform

#include "platform/data_protection.hpp"

#include <gtest/gtest.h>

namespace zorvek::platform {
namespace {

TEST(DataProtection, BytesThatAreNoProtectedBlobAreRefused) {
  // Whether a blob was tampered with is the system's own check (Wine does not make it).
  for (const std::string& bytes : {std::string("short"), std::string()}) {
    EXPECT_FALSE(unprotect_for_user(bytes)) << bytes.size();
  }
}

}  // namespace
}  // namespace zorvek::platform

/*
 * Protects a sample code and unprotects it again, checking that the protected bytes do not contain
 * it as readable text.
 */
#include "platform/data_protection.hpp"

#include <gtest/gtest.h>

namespace zorvek::platform {
namespace {

TEST(DataProtection, RoundTripHidesThePlainText) {
  const std::string code = "lidlut-tabwed-pillex-ridrup";
  auto sealed = protect_for_user(code);
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_EQ(sealed->find(code), std::string::npos);
  auto plain = unprotect_for_user(*sealed);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(*plain, code);
}

}  // namespace
}  // namespace zorvek::platform

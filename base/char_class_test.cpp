#include "base/char_class.hpp"

#include <gtest/gtest.h>

namespace zorvek::base {
namespace {

struct ClassCase {
  char32_t c;
  bool numeric;
  bool alphabetic;
};

TEST(CharClass, TellsNumericAndAlphabeticApartAcrossScripts) {
  const ClassCase cases[] = {
      {U'0', true, false},           {U'9', true, false},          {U'/', false, false},
      {U':', false, false},          {U'a', false, true},          {U'Z', false, true},
      {U'-', false, false},          {U'.', false, false},         {U' ', false, false},
      {U'\u00B2', true, false},   // superscript two: No
      {U'\u0663', true, false},   // Arabic-Indic three: Nd
      {U'\u2167', true, true},    // Roman numeral eight: Nl, and Alphabetic
      {U'\u00E9', false, true},   // é
      {U'\u0416', false, true},   // Ж
      {U'\u4E2D', false, true},   // CJK ideograph
      {U'\u0345', false, true},   // combining iota: Other_Alphabetic
      {U'\u00D7', false, false},  // multiplication sign
      {U'\U0001F600', false, false}, {U'\U0001D7CE', true, false},  // mathematical bold zero
      {0x10FFFF, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(is_numeric(c.c), c.numeric);
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
  }
}

}  // namespace
}  // namespace zorvek::base

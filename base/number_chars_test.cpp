#include "base/number_chars.hpp"

#include <gtest/gtest.h>

namespace zorvek::base {
namespace {

TEST(NumberChars, DigitsLetterNumbersAndOtherNumbersOfEveryScript) {
  struct Case {
    char32_t c;
    bool number;
  } cases[] = {
      {U'0', true},    {U'9', true},     {U'/', false},     {U':', false},
      {U'a', false},   {U'.', false},    {0xB2, true},      // superscript two
      {0xBD, true},                                         // vulgar fraction one half
      {0xB1, false},                                        // plus-minus sign
      {0x0660, true},                                       // Arabic-Indic digit zero
      {0x2160, true},                                       // Roman numeral one (Nl)
      {0x2460, true},                                       // circled digit one (No)
      {0xFF10, true},                                       // fullwidth digit zero
      {0xFF21, false},                                      // fullwidth A
      {0x1D7CE, true}, {0x1D7FF, true},  {0x1D800, false},  // mathematical digits
      {0x1FBF9, true}, {0x1FBFA, false}, {0x10FFFF, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_number_char(c.c), c.number) << std::hex << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace zorvek::base

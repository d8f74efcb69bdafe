/*
 * Tests the probe's parts in process, without starting a program: which arguments count as
 * numbers, which form an atom prints in, and what a call without an argument returns. The cases
 * sit on the borders between the forms.
 */
#include "tools/nounprobe/probe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvek::nounprobe {
namespace {

TEST(ParseNumber, SignAndRange) {
  struct Case {
    const char* argument;
    std::optional<std::uint64_t> value;
  };
  // The range is a matter of value, not length: leading zeros leave the value at 0, so 24 digits
  // can still fit, while 18446744073709551616 is one past the maximum. Having no value means the
  // argument is treated as text, not as an error.
  const Case cases[] = {
      {"0", 0},
      {"5", 5},
      {"+5", 5},
      {"0005", 5},
      {"+007", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"000018446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"1e3", std::nullopt},
      {"\xd9\xa5", std::nullopt},  // ARABIC-INDIC DIGIT FIVE is not a decimal digit here
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.argument);
    EXPECT_EQ(parse_number(k.argument), k.value);
  }
}

TEST(AtomText, NumberTextOrDecimal) {
  struct Case {
    const char* name;
    noun::Atom atom;
    std::string text;
  };
  // Eight bytes still fit in 64 bits and print as a number; the ninth byte switches to text. Nine
  // 0xff bytes are not UTF-8, so they print as 2^72 - 1. The explicit length 11 keeps the text
  // after the leading NUL.
  const Case cases[] = {
      {"zero", noun::Atom(), "0"},
      {"short text is a number", noun::Atom::from_bytes("hi"), "26984"},
      {"eight bytes is a number", noun::Atom::from_bytes("abcdefgh"), "7523094288207667809"},
      {"nine bytes of text", noun::Atom::from_bytes("abcdefghi"), "abcdefghi"},
      {"control characters kept", noun::Atom::from_bytes("line\none\ttab"), "line\none\ttab"},
      {"leading NUL kept", noun::Atom::from_bytes(std::string("\0abcdefghij", 11)),
       std::string("\0abcdefghij", 11)},
      {"invalid UTF-8 is decimal", noun::Atom::from_bytes("\xff\xff\xff\xff\xff\xff\xff\xff\xff"),
       "4722366482869645213695"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(atom_text(k.atom), k.text);
  }
}

TEST(RunNounProbe, UsageWithoutArgument) {
  // The empty list checks the fallback name, used when not even a program name is given.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"probe-name"}, std::vector<std::string>{}}) {
    std::string out;
    std::string err;
    EXPECT_EQ(run_noun_probe(args, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, args.empty() ? "Usage: nounprobe <text or number>\n"
                                : "Usage: probe-name <text or number>\n");
  }
}

}  // namespace
}  // namespace zorvek::nounprobe

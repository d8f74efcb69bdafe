// Runs the built nounprobe program and checks the bytes it prints and its exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/run_capture.hpp"
#include "platform/runtime_names.hpp"

namespace {

// The adjacent literals join at compile time, so ZORVEK_BIN_DIR must be defined as a string
// literal.
const std::string kProgram = ZORVEK_BIN_DIR "/" + zorvek::platform::executable_name("nounprobe");

// Builds the full expected output, with the padding after each label and the final newline, since
// the test compares whole strings.
std::string lines(const std::string& input, const std::string& atom, const std::string& jammed,
                  const std::string& uncued) {
  return "Input:   " + input + "\nAtom:    " + atom + "\nJammed:  " + jammed +
         "\nUncued:  " + uncued + "\n";
}

// A jammed atom is, from the lowest bit up, a 0 tag, the coded bit length and the atom's own bits.
// For 5 the length is 3, coded as two 0 bits, a 1 and the low bit of 3, so the jam is 8 + 16 + (5
// << 5) = 184. Text is read lowest byte first: "-5" is 45 + 53 * 256 = 13613.
TEST(Nounprobe, PrintsAtomJamAndCue) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // 18446744073709551616 does not fit in 64 bits: a 20-byte text whose 22-byte jam starts with
  // NUL and is otherwise ASCII, so it prints as characters.
  const std::string jam_of_2_64("\0zbphhlnhh`nfn`rjjblbl", 22);
  const Case cases[] = {
      {{"0"}, lines("0", "0", "2", "0")},
      {{"5"}, lines("5", "5", "184", "5")},
      {{"+7"}, lines("+7", "7", "248", "7")},
      {{"007"}, lines("007", "7", "248", "7")},
      {{"-5"}, lines("-5", "13613", "6970272", "13613")},
      {{""}, lines("", "0", "2", "0")},
      {{"hi"}, lines("hi", "26984", "13816288", "26984")},
      {{"hello world"},
       lines("hello world", "hello world", "3978189488205377221874542718720", "hello world")},
      {{"18446744073709551615"},
       lines("18446744073709551615", "18446744073709551615", "604462909807314587320576",
             "18446744073709551615")},
      {{"18446744073709551616"},
       lines("18446744073709551616", "18446744073709551616", jam_of_2_64, "18446744073709551616")},
      {{"+"}, lines("+", "43", "5584", "43")},
      {{"1e3"}, lines("1e3", "3368241", "6898158400", "3368241")},
      {{"\xc3\xa9"}, lines("\xc3\xa9", "43459", "89004096", "43459")},
      {{"5", "hi", "there"}, lines("5", "5", "184", "5")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args.front());
    // The program goes first, so the first text of a case is the argument probed; the case with
    // three texts shows that the later ones are ignored.
    std::vector<std::string> argv{kProgram};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    const auto run = zorvek::platform::run_capture(argv);
    // Stops here when the program could not be run, before the result is dereferenced.
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out, k.out);
    EXPECT_EQ(run->err, "");
  }
}

TEST(Nounprobe, UsageOnStandardErrorWithoutArgument) {
  const auto run = zorvek::platform::run_capture({kProgram});
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->out, "");
  // The usage text repeats the program name as it was launched, so the path built above is
  // expected, not a bare name.
  EXPECT_EQ(run->err, std::string("Usage: ") + kProgram + " <text or number>\n");
}

}  // namespace

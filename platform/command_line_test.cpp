/*
 * Checks the quoting of single arguments against a table of expected texts, then the joining of a
 * whole argv into one line.
 */
#include "platform/command_line.hpp"

#include <gtest/gtest.h>

namespace zorvek::platform {
namespace {

TEST(WindowsCommandLine, EachArgumentComesBackWhole) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  // In `a\"b` the backslash stands before a quote, so it becomes two and the quote brings one
  // more: three backslashes, then the quote. The two in `a\\b c` precede a letter and stay two.
  const Case cases[] = {
      {"-t", "-t"},
      {"C:\\Ships\\zod\\.run.exe", "C:\\Ships\\zod\\.run.exe"},
      {"", "\"\""},
      {"C:\\My Ships\\zod", "\"C:\\My Ships\\zod\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      // Backslashes count only before a quote: doubled there, kept elsewhere.
      {"C:\\My Ships\\", "\"C:\\My Ships\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"no\"space", "\"no\\\"space\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
  }
}

TEST(WindowsCommandLine, ArgumentsAreJoinedByOneBlank) {
  EXPECT_EQ(windows_command_line({"C:\\x y\\urbit.exe", "-w", "zod", "-G", "key with blank", "-t"}),
            "\"C:\\x y\\urbit.exe\" -w zod -G \"key with blank\" -t");
}

}  // namespace
}  // namespace zorvek::platform

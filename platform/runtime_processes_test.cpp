/*
 * Checks both ends of the process query without running PowerShell: the command line that carries
 * the script, and the reading of answers written out by hand. A small splitter stands in for the
 * system's command-line rules.
 */
#include "platform/runtime_processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvek::platform {
namespace {

TEST(RuntimeProcessQuery, TheScriptIsFixedAndSentAsUtf16Base64) {
  const auto argv = runtime_process_query();
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], "powershell");
  EXPECT_EQ(argv[1], "-NoProfile");
  EXPECT_EQ(argv[3], "-EncodedCommand");
  // "$E" in UTF-16LE is 24 00 45 00, whose base64 starts "JABFA".
  EXPECT_EQ(argv[4].substr(0, 5), "JABFA");
  // Padded base64 always comes in groups of four digits.
  EXPECT_EQ(argv[4].size() % 4, 0u);
  EXPECT_NE(runtime_process_query_script().find("Win32_Process"), std::string::npos);
  EXPECT_EQ(runtime_process_query_script().find("$env:"), std::string::npos)
      << "the script reads nothing from outside";
}

std::vector<std::string> split_at_blanks(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < line.size()) {
    // Without a further blank, find gives npos; the min turns that into the line's end, so the
    // last part is kept and the loop stops.
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) parts.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

TEST(RuntimeProcessQuery, TheAnswerIsAListOfProcessesEndedByEnd) {
  auto answer = parse_process_query_answer(
      R"([{"pid":12,"exe":"C:\\u\\urbit.exe","cmd":"urbit.exe -c zod -t","ppid":7},)"
      R"({"pid":13,"exe":"C:\\x.exe","cmd":""}] end)"
      "\r\n",
      split_at_blanks);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  EXPECT_EQ((*answer)[0].pid, 12u);
  EXPECT_EQ((*answer)[0].executable, "C:\\u\\urbit.exe");
  EXPECT_EQ((*answer)[0].arguments, (std::vector<std::string>{"-c", "zod", "-t"}));
  EXPECT_EQ((*answer)[0].parent, 7u);
  EXPECT_TRUE((*answer)[1].arguments.empty());
  EXPECT_EQ((*answer)[1].parent, 0u) << "a process whose parent is not told names none";
  // "weekend" lacks the blank before the mark, "[]" has no mark at all, and "[[[[ end" has the
  // mark but broken JSON.
  for (std::string_view bad :
       {"", "[] ", "[]", "weekend", "{} end", R"([{"pid":-1}] end)", "[[[[ end"}) {
    EXPECT_FALSE(parse_process_query_answer(bad, split_at_blanks)) << bad;
  }
  // With its mark, an empty list is a valid answer, not an error.
  EXPECT_TRUE(parse_process_query_answer("[] end", split_at_blanks).value().empty());
}

}  // namespace
}  // namespace zorvek::platform

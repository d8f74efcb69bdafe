#include "platform/runtime_processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvek::platform {
namespace {

constexpr PathRules kLinux{false, ".run"};
constexpr PathRules kWindows{true, ".run.exe"};

TEST(RuntimeProcessRule, APierIsNamedOnlyAsAWholePath) {
  struct Case {
    const char* what;
    ProcessFacts process;
    const char* pier;
    PathRules rules;
    bool is_runtime;
  };
  const std::string runtime = "/ships/urbit";
  const Case cases[] = {
      {"the pier's own copy, however started",
       {1, "/ships/zod/.run", {"-t"}, "/"},
       "/ships/zod",
       kLinux,
       true},
      {"its copy with a trailing separator on the pier",
       {1, "/ships/zod/.run", {}, ""},
       "/ships/zod/",
       kLinux,
       true},
      {"another pier's copy", {1, "/ships/zod-2/.run", {"-t"}, ""}, "/ships/zod", kLinux, false},
      {"a copy in a pier inside this one",
       {1, "/ships/bus/inner/.run", {}, ""},
       "/ships/bus",
       kLinux,
       false},
      {"a comet: -c name in the parent folder",
       {1, runtime, {"-c", "zod", "-t"}, "/ships"},
       "/ships/zod",
       kLinux,
       true},
      {"a comet of the same name elsewhere",
       {1, runtime, {"-c", "zod", "-t"}, "/ships/elsewhere"},
       "/ships/zod",
       kLinux,
       false},
      {"a comet whose folder is unknown",
       {1, runtime, {"-c", "zod", "-t"}, ""},
       "/ships/zod",
       kLinux,
       false},
      {"a key-file boot",
       {1, runtime, {"-w", "zod", "-G", "k", "-c", "/ships/zod", "-t"}, "/"},
       "/ships/zod",
       kLinux,
       true},
      {"a key-file boot of a pier inside this one",
       {1, runtime, {"-c", "/ships/bus/inner"}, "/"},
       "/ships/bus",
       kLinux,
       false},
      {"the pier spelled with . and //",
       {1, runtime, {"-c", "/ships/./x/..//zod/"}, "/"},
       "/ships/zod",
       kLinux,
       true},
      {"another program naming the pier",
       {1, "/usr/bin/vim", {"/ships/zod"}, "/"},
       "/ships/zod",
       kLinux,
       false},
      {"the runtime naming the pier's parent only",
       {1, runtime, {"/ships"}, "/"},
       "/ships/zod",
       kLinux,
       false},
      {"Linux paths differ by case", {1, "/ships/ZOD/.run", {}, ""}, "/ships/zod", kLinux, false},
      {"a relative executable proves nothing",
       {1, ".run", {}, "/ships/zod"},
       "/ships/zod",
       kLinux,
       false},
      {"no pier at all", {1, "/.run", {}, "/"}, "", kLinux, false},
      {"Windows: case and slashes do not count",
       {1, "c:\\ships\\ZOD\\.RUN.EXE", {"-t"}, ""},
       "C:/Ships/zod",
       kWindows,
       true},
      {"Windows: key-file boot",
       {1, "C:\\Ships\\urbit.exe", {"-c", "c:\\ships\\zod"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       true},
      {"Windows: a relative name names nothing",
       {1, "C:\\Ships\\urbit.exe", {"-c", "zod"}, ""},
       "C:\\Ships\\zod",
       kWindows,
       false},
      {"Windows: a Linux copy name is not the copy",
       {1, "C:\\Ships\\zod\\.run", {}, ""},
       "C:\\Ships\\zod",
       kWindows,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string runtime_path = c.rules.windows ? "C:\\Ships\\urbit.exe" : runtime;
    EXPECT_EQ(is_pier_runtime_process(c.process, c.pier, runtime_path, c.rules), c.is_runtime);
  }
}

TEST(RuntimeProcessRule, ACopyThatIsALinkCountsOnlyWithAnArgumentNamingThePier) {
  struct Case {
    const char* what;
    ProcessFacts process;
    const char* copy_link_target;
    bool is_runtime;
  };
  const std::string shared = "/opt/urbit/urbit";
  const Case cases[] = {
      {"a regular copy, however started", {1, "/ships/zod/.run", {"-t"}, "/"}, "", true},
      {"the file the link leads to, started for another pier",
       {1, shared, {"-t", "/ships/bus"}, "/"},
       "/opt/urbit/urbit",
       false},
      {"the file the link leads to, with nothing naming a pier",
       {1, shared, {"-t"}, "/"},
       "/opt/urbit/urbit",
       false},
      {"the file the link leads to, naming this pier",
       {1, shared, {"-t", "/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       true},
      {"the file the link leads to, naming this pier relative to its folder",
       {1, shared, {"-c", "zod"}, "/ships"},
       "/opt/urbit/urbit",
       true},
      {"the link's own path as the program, naming nothing",
       {1, "/ships/zod/.run", {"-t"}, "/"},
       "/opt/urbit/urbit",
       false},
      {"the link's own path as the program, naming the pier",
       {1, "/ships/zod/.run", {"/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       true},
      {"another program naming the pier",
       {1, "/usr/bin/vim", {"/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       false},
      {"the record's runtime naming the pier, the copy a link elsewhere",
       {1, "/ships/urbit", {"-c", "/ships/zod"}, "/"},
       "/opt/urbit/urbit",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_pier_runtime_process(c.process, "/ships/zod", "/ships/urbit", kLinux,
                                      c.copy_link_target),
              c.is_runtime);
  }
  EXPECT_FALSE(is_pier_runtime_process({1, "C:\\Opt\\urbit.exe", {"-t"}, ""}, "C:\\Ships\\zod",
                                       "C:\\Ships\\urbit.exe", kWindows, "c:/opt/URBIT.exe"))
      << "Windows: the file a link leads to counts only with an argument";
  EXPECT_TRUE(is_pier_runtime_process({1, "C:\\Opt\\urbit.exe", {"c:\\ships\\ZOD"}, ""},
                                      "C:\\Ships\\zod", "C:\\Ships\\urbit.exe", kWindows,
                                      "c:/opt/URBIT.exe"));
}

TEST(RuntimeProcessQuery, TheScriptIsFixedAndSentAsUtf16Base64) {
  const auto argv = runtime_process_query();
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(argv[0], "powershell");
  EXPECT_EQ(argv[1], "-NoProfile");
  EXPECT_EQ(argv[3], "-EncodedCommand");
  // "$E" in UTF-16LE is 24 00 45 00, whose base64 starts "JABFA".
  EXPECT_EQ(argv[4].substr(0, 5), "JABFA");
  EXPECT_EQ(argv[4].size() % 4, 0u);
  EXPECT_NE(runtime_process_query_script().find("Win32_Process"), std::string::npos);
  EXPECT_EQ(runtime_process_query_script().find("$env:"), std::string::npos)
      << "the script reads nothing from outside";
}

std::vector<std::string> split_at_blanks(std::string_view line) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) parts.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

TEST(RuntimeProcessQuery, TheAnswerIsAListOfProcessesEndedByEnd) {
  auto answer = parse_process_query_answer(
      R"([{"pid":12,"exe":"C:\\u\\urbit.exe","cmd":"urbit.exe -c zod -t"},)"
      R"({"pid":13,"exe":"C:\\x.exe","cmd":""}] end)"
      "\r\n",
      split_at_blanks);
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  EXPECT_EQ((*answer)[0].pid, 12u);
  EXPECT_EQ((*answer)[0].executable, "C:\\u\\urbit.exe");
  EXPECT_EQ((*answer)[0].arguments, (std::vector<std::string>{"-c", "zod", "-t"}));
  EXPECT_TRUE((*answer)[1].arguments.empty());
  for (std::string_view bad :
       {"", "[] ", "[]", "weekend", "{} end", R"([{"pid":-1}] end)", "[[[[ end"}) {
    EXPECT_FALSE(parse_process_query_answer(bad, split_at_blanks)) << bad;
  }
  EXPECT_TRUE(parse_process_query_answer("[] end", split_at_blanks).value().empty());
}

}  // namespace
}  // namespace zorvek::platform

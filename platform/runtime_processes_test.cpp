#include "platform/runtime_processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace zorvek::platform {
namespace {

TEST(RuntimeProcessRule, FolderNameIsTheLastComponent) {
  struct Case {
    const char* pier;
    const char* name;
  };
  const Case cases[] = {
      {"/ships/zod", "zod"},
      {"/ships/zod/", "zod"},
      {"C:\\Ships\\zod", "zod"},
      {"C:\\Ships\\zod\\", "zod"},
      {"zod", "zod"},
      {"/", ""},
      {"C:\\", ""},
      {"", ""},
      {"C:/Ships/sampel-palnet", "sampel-palnet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pier);
    EXPECT_EQ(pier_folder_name(c.pier), c.name);
  }
}

TEST(RuntimeProcessRule, ImageNames) {
  for (const char* yes : {"urbit", "vere", ".run", "urbit.exe", "VERE.EXE", ".run.exe", "Urbit"}) {
    SCOPED_TRACE(yes);
    EXPECT_TRUE(is_runtime_image_name(yes));
  }
  for (const char* no :
       {"fake-urbit", "urbit-worker", "powershell.exe", "run", ".run.sh", "urbit.exe.bak", ""}) {
    SCOPED_TRACE(no);
    EXPECT_FALSE(is_runtime_image_name(no));
  }
}

TEST(RuntimeProcessRule, CommandLineMustNameThePierNotJustContainIt) {
  struct Case {
    const char* command_line;
    const char* pier;
    bool ignore_case;
    bool names;
  };
  const Case cases[] = {
      {"/ships/zod/.run -t", "/ships/zod", false, true},
      {"/ships/zod/.run --loom 33 -t", "/ships/zod", false, true},
      {"/ships/urbit -c zod -t", "/ships/zod", false, true},  // a comet: the folder name alone
      {"/ships/urbit -w zod -G key -c /ships/zod -t", "/ships/zod", false, true},
      {"\"C:\\Ships\\zod\\.run.exe\" -t", "C:\\Ships\\zod", true, true},
      {"\"c:\\ships\\ZOD\\.run.exe\" -t", "C:\\Ships\\zod", true, true},
      {"/ships/ZOD/.run -t", "/ships/zod", false, false},  // Linux paths differ by case
      // A pier whose name begins with this one's is another pier.
      {"/ships/zod-2/.run -t", "/ships/zod", false, false},
      {"/ships/urbit -c zod-2 -t", "/ships/zod", false, false},
      {"/ships/zodiac/.run -t", "/ships/zod", false, false},
      {"/ships/urbit -c azod -t", "/ships/zod", false, false},
      {"/ships/urbit --pier=/ships/zod", "/ships/zod", false, true},
      {"/ships/.run", "/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line);
    EXPECT_EQ(
        command_line_names_pier(c.command_line, c.pier, pier_folder_name(c.pier), c.ignore_case),
        c.names);
  }
}

TEST(RuntimeProcessQuery, PierTextsTravelAsEnvironmentNeverAsScript) {
  const std::string hostile =
      "C:\\Ships\\a'b\xE2\x80\x99"
      "c\"; Stop-Computer; $(x) *?[z]";
  const auto query = runtime_process_query(hostile, 4242);
  const auto plain = runtime_process_query("C:\\Ships\\zod", 7);
  // The command line is the same whatever the pier: nothing of it reaches the script text.
  EXPECT_EQ(query.argv, plain.argv);
  ASSERT_EQ(query.argv.size(), 5u);
  EXPECT_EQ(query.argv[0], "powershell");
  EXPECT_EQ(query.argv[1], "-NoProfile");
  EXPECT_EQ(query.argv[3], "-EncodedCommand");
  const std::vector<std::pair<std::string, std::string>> env = {{"ZORVEK_QUERY_PIER", hostile},
                                                                {"ZORVEK_QUERY_NAME",
                                                                 "a'b\xE2\x80\x99"
                                                                 "c\"; Stop-Computer; $(x) *?[z]"},
                                                                {"ZORVEK_QUERY_SELF", "4242"}};
  EXPECT_EQ(query.env, env);
  const std::string& script = runtime_process_query_script();
  EXPECT_NE(script.find("$env:ZORVEK_QUERY_PIER"), std::string::npos);
  EXPECT_NE(script.find("Win32_Process"), std::string::npos);
  // A plain substring test: no -like or -match on the pier texts, which would read * ? [ ].
  EXPECT_EQ(script.find("-like"), std::string::npos);
  EXPECT_NE(script.find("OrdinalIgnoreCase"), std::string::npos);
}

TEST(RuntimeProcessQuery, TheScriptIsSentAsUtf16Base64) {
  // "$E" in UTF-16LE is 24 00 45 00, whose base64 starts "JABFA".
  EXPECT_EQ(runtime_process_query("x", 1).argv[4].substr(0, 5), "JABFA");
  EXPECT_EQ(runtime_process_query("x", 1).argv[4].size() % 4, 0u);
}

TEST(RuntimeProcessQuery, OutputKeepsOnlyProcessIds) {
  EXPECT_EQ(parse_process_ids("12 34\r\n\n  56\t"), (std::vector<std::uint32_t>{12, 34, 56}));
  EXPECT_EQ(parse_process_ids("WARNING: x 12 -3 +4 4294967295 4294967296 7a 0"),
            (std::vector<std::uint32_t>{12, 4294967295u, 0}));
  EXPECT_TRUE(parse_process_ids("").empty());
  EXPECT_TRUE(query_answered("12 34 end"));
  EXPECT_TRUE(query_answered("end\r\n"));
  EXPECT_FALSE(query_answered("")) << "a PowerShell that ran nothing";
  EXPECT_FALSE(query_answered("12 34"));
  EXPECT_FALSE(query_answered("weekend"));
  EXPECT_TRUE(parse_process_ids(" \r\n ").empty());
}

}  // namespace
}  // namespace zorvek::platform

// The ship communication commands through the headless program, against a stand-in ship that
// an earlier run left in the ships file with its conn endpoint.
#include <gtest/gtest.h>

#include "platform/runtime_names.hpp"
#include "tests/app/headless_host.hpp"
#include "tests/support/fake_child.hpp"

namespace zorvek::testing {
namespace {

TEST(ChannelCommands, CodeVersionAndClickAnswerThroughTheDispatcher) {
  TempDir dir;
  const auto pier = dir.path() / "zod";
  FakeStart start;
  start.record = dir.path() / "record.jsonl";
  start.args = {"-t", pier.string()};
  start.script = "set code lidlut-tabwed\nset version-rev 3.1\nset next-rev 3.2\nconn\nwait\n";
  start.err = platform::StdioKind::Null;
  auto child = start_fake(start);
  ASSERT_TRUE(child);
  Collector out(child->take_stdout());
  const std::string marker = "conn: listening on ";
  ASSERT_TRUE(out.wait_for("\n"));
  const std::string text = out.text();
  ASSERT_NE(text.find(marker), std::string::npos) << text;
  const std::string endpoint = text.substr(text.find(marker) + marker.size(),
                                           text.find('\n') - text.find(marker) - marker.size());

  const auto base = dir.path() / "home";
  Json record = {{"name", "~zod"},      {"pierPath", pier.string()}, {"url", ""},
                 {"accessCode", ""},    {"status", "running"},       {"binaryPath", ""},
                 {"connPort", endpoint}};
  write_file(base / "zorvek" / "zorvek_ships.json", Json::array({record}).dump());
  HeadlessHost host(base);
  const std::string args = Json{{"pierPath", pier.string()}}.dump();

  auto code = host.call("conn_get_access_code", args);
  ASSERT_TRUE(code["ok"].get<bool>()) << code.dump();
  EXPECT_EQ(code["value"], "lidlut-tabwed");
  auto version = host.call("conn_get_version", args);
  ASSERT_TRUE(version["ok"].get<bool>()) << version.dump();
  EXPECT_EQ(
      version["value"].dump(),
      R"({"non":"vere","rev":"3.1","kel":[{"lal":"zuse","num":409},{"lal":"lull","num":321}],"next_rev":"3.2"})");
  auto ships = host.call("get_running_ships");
  ASSERT_TRUE(ships["ok"].get<bool>()) << ships.dump();
  EXPECT_EQ(ships["value"][0]["accessCode"], "lidlut-tabwed");
  EXPECT_EQ(ships["value"][0]["runtimeVersion"], "3.1");
  EXPECT_EQ(ships["value"][0]["zuseVersion"], "409");
  EXPECT_EQ(ships["value"][0]["nextRev"], "3.2");

  // The click commands run the click script; Windows needs PowerShell for that.
  auto scry = host.call("scry_access_code", args);
  // (Wine's stand-in PowerShell starts, runs nothing and prints nothing.)
  if (!scry["ok"].get<bool>() && platform::build_os() == "windows") {
    GTEST_SKIP() << "the click script cannot run here: " << scry.dump();
  }
  ASSERT_TRUE(scry["ok"].get<bool>()) << scry.dump();
  EXPECT_EQ(scry["value"], "lidlut-tabwed");
  auto kelvin = host.call("scry_kelvin_version", args);
  EXPECT_EQ(kelvin["value"], "409") << kelvin.dump();
  auto all = host.call("scry_all_versions", args);
  EXPECT_EQ(all["value"].dump(),
            R"({"vere":"3.1","zuse":409,"lull":321,"arvo":0,"hoon":0,"nock":0})")
      << all.dump();
  auto refused = host.call("recode", Json{{"pierPath", "/elsewhere"}}.dump());
  EXPECT_EQ(refused["error"], "Conn pipe is not available for this ship yet");
  (void)child->kill();
  (void)child->wait();
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace zorvek::testing

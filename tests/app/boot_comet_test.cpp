// `boot_comet` through the headless host: the stand-in runtime boots, the card's events arrive in
// order with their texts, `send_dojo` reaches the runtime, and the end of its output resets the
// record.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

// Boots comets through the host and checks what it reports: boot() sends the command, story()
// flattens one pier's events into comparable strings, and wait_for() polls that story until an
// entry shows up.
class BootComet : public ShipHostTest {
 protected:
  void SetUp() override {
    make_base("boot-comet");
    start_host("");
  }

  // A runtime in a folder of its own, running `script` (empty: the real boot). The lens
  // fetchers' "[lens] " lines are left out of `story` (the channel tests follow them).
  std::string runtime(const std::string& folder, const std::string& script) {
    return install_stand_in(base_ / folder, fake_urbit::runtime_name(), script).string();
  }

  // The loom size is passed as JSON so that a test can send null as well as a string.
  Json boot(const std::string& binary, const std::string& name, const Json& loom) {
    // Noted before the call, so the pier is listed even when the boot is refused.
    started_.push_back((ships_ / name).string());
    return host().call("boot_comet", Json{{"binaryPath", binary},
                                          {"pierDir", ships_.string()},
                                          {"cometName", name},
                                          {"loomSize", loom}}
                                         .dump());
  }

  // The pier's events in order: a `ship-log` as its line, any other as its name and payload.
  std::vector<std::string> story(const std::string& pier) {
    std::vector<std::string> story;
    for (const auto& event : host().events()) {
      const Json& payload = event["payload"];
      // The empty default makes events whose payload names no pier drop out instead of throwing.
      if (payload.value("pier_path", "") != pier) continue;
      if (event["event"] == "ship-log" && payload.value("line", "").starts_with("[lens] ")) {
        continue;
      }
      // An exit, for example, becomes: ship-exited {"pier_path":"..."}.
      story.push_back(event["event"] == "ship-log"
                          ? payload["line"].get<std::string>()
                          : event["event"].get<std::string>() + " " + payload.dump());
    }
    return story;
  }

  // The entry must match in full. Every poll rereads all events, so one that arrived before the
  // call counts too.
  bool wait_for(const std::string& pier, const std::string& entry) {
    return eventually([&] {
      const auto s = story(pier);
      return std::find(s.begin(), s.end(), entry) != s.end();
    });
  }
};

TEST_F(BootComet, BootsTheCometReportsInOrderTakesDojoLinesAndRefusesASecondBoot) {
  const std::string binary = runtime("bin", "");
  const std::string pier = (ships_ / "zod").string();
  auto reply = boot(binary, "zod", "33");
  ASSERT_TRUE(reply["ok"].get<bool>()) << reply.dump();
  EXPECT_EQ(reply["value"], nullptr);

  // The prompt is the last entry of the story expected below, so the full comparison can start
  // once it is there.
  ASSERT_TRUE(wait_for(pier, "~zod:dojo> ")) << ::testing::PrintToString(story(pier));
  const Json ship = record(pier);
  ASSERT_TRUE(ship.is_object());
  // The conn endpoint and the loopback port are taken from the record and spliced into the
  // expected lines, which also proves that the record agrees with the log.
  const std::string conn = ship["connPort"].get<std::string>();
  const std::string lens = std::to_string(ship["loopbackPort"].get<int>());
  // Dumped as JSON so that backslashes in a Windows path are escaped as they are in the event
  // payload.
  const std::string json_pier = Json(pier).dump();
  EXPECT_EQ(story(pier), (std::vector<std::string>{
                             "urbit 3.1",
                             "ames: live on 31337",
                             "conn: listening on " + conn,
                             "[zorvek] Connection endpoint: " + conn,
                             "http: web interface live on http://localhost:8080",
                             "[zorvek] Ship URL http://localhost:8080",
                             R"(ship-ready {"pier_path":)" + json_pier +
                                 R"(,"port":8080,"url":"http://localhost:8080"})",
                             "http: loopback live on http://localhost:" + lens,
                             "pier (1234): live",
                             "~zod:dojo> ",
                         }));
  EXPECT_EQ(ship["name"], "zod");
  EXPECT_EQ(ship["status"], "running");
  EXPECT_EQ(ship["url"], "http://localhost:8080");
  EXPECT_EQ(ship["binaryPath"], binary);
  EXPECT_EQ(ship["loomSize"], "33");
  EXPECT_EQ(ship["runtimeVersion"], "3.1");
  // A new comet gets the four default maintenance plans.
  const auto plans =
      host().call("get_memory_schedules_for_ship", Json{{"pierPath", pier}}.dump())["value"];
  std::vector<std::string> ops;
  for (const auto& plan : plans) ops.push_back(plan["op"].get<std::string>());
  EXPECT_EQ(ops, (std::vector<std::string>{"pack", "meld", "roll", "chop"})) << plans.dump();
  const auto starts = fake_urbit::records_of(record_, "start");
  ASSERT_EQ(starts.size(), 1u);
  // The name is passed without a folder, so the working folder checked next decides where the pier
  // is made: "zod" under ships_.
  EXPECT_EQ(starts[0]["argv"], Json::array({binary, "-c", "zod", "-t"}));
  EXPECT_EQ(fs::path(starts[0]["cwd"].get<std::string>()), ships_);

  for (const char* line : {"a", "b"}) {
    auto sent = host().call("send_dojo", Json{{"pierPath", pier}, {"command", line}}.dump());
    EXPECT_TRUE(sent["ok"].get<bool>()) << sent.dump();
  }
  (void)eventually([&] { return fake_urbit::records_of(record_, "stdin").size() >= 2; });
  // Read afresh after the wait, whose result is dropped: a timeout shows up here as a wrong count.
  const auto stdin_lines = fake_urbit::records_of(record_, "stdin");
  ASSERT_EQ(stdin_lines.size(), 2u);
  EXPECT_EQ(stdin_lines[0]["line"], "a");
  EXPECT_EQ(stdin_lines[1]["line"], "b");

  // Same folder and name give the same pier, so this boot must be refused while the first runtime
  // keeps running.
  auto again = boot(binary, "zod", nullptr);
  EXPECT_EQ(again.value("error", ""), "zod is already running");
  EXPECT_EQ(host().call("is_ship_running", Json{{"pierPath", pier}}.dump())["value"], true);
}

TEST_F(BootComet, TheEndOfOutputResetsTheRecordAndTheBootErrorsAreExact) {
  // The script announces a version and a web port before it ends, so the reset has values to
  // clear.
  const std::string binary = runtime("short", "version 3.2\nweb 8081\nexit 0\n");
  const std::string pier = (ships_ / "nec").string();
  ASSERT_TRUE(boot(binary, "nec", nullptr)["ok"].get<bool>());
  ASSERT_TRUE(wait_for(pier, R"(ship-exited {"pier_path":)" + Json(pier).dump() + "}"));
  // Read right after the exit event, so the record must already be reset when ship-exited is
  // announced.
  const Json ship = record(pier);
  EXPECT_EQ(ship["status"], "stopped");
  EXPECT_EQ(ship["pid"], nullptr);
  EXPECT_EQ(ship["url"], "");
  EXPECT_EQ(ship["loopbackPort"], nullptr);
  EXPECT_EQ(ship["connPort"], nullptr);
  // The version outlives the reset, unlike the pid, the URL and the ports, which belong to a
  // single run.
  EXPECT_EQ(ship["runtimeVersion"], "3.2");
  EXPECT_EQ(ship["loomSize"], nullptr);
  EXPECT_EQ(host().call("is_ship_running", Json{{"pierPath", pier}}.dump())["value"], true)
      << "the entry stays until the ship is stopped or removed";

  // Texts are compared whole: " 3 3 " is reported with its ends trimmed but the inner space kept,
  // and the string "None" does not count as null. The "nec" row relies on the entry that remains
  // after its runtime has ended.
  struct Refusal {
    std::string binary, name;
    Json loom;
    std::string error;
  } refusals[] = {
      {binary, "bus", "None", "Invalid loom size: None"},
      {binary, "bus", " 3 3 ", "Invalid loom size: 3 3"},
      {binary, "../bus", nullptr, "Invalid ship name: ../bus"},
      {binary, "nec", nullptr, "nec is already running"},
  };
  for (const auto& r : refusals) {
    // A boot that wrongly succeeds has no error text, so it yields "" and fails the comparison.
    EXPECT_EQ(boot(r.binary, r.name, r.loom).value("error", ""), r.error) << r.name;
  }
  auto missing = boot((base_ / "nowhere" / "urbit").string(), "bus", nullptr);
  // Only the start is compared, because the reason after it depends on the system.
  EXPECT_TRUE(missing.value("error", "").starts_with("Failed to launch urbit: ")) << missing.dump();
  // Neither the refused boots nor the failed launch may leave a record for "bus" behind.
  EXPECT_EQ(record((ships_ / "bus").string()), nullptr);
}

}  // namespace
}  // namespace zorvek::testing

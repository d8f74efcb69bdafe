// The ship communication commands through the headless program, against a comet that
// `boot_comet` booted with the stand-in runtime: the code and name the post-boot fetchers bring,
// `request_access_code`, the conn pipe commands and the click commands.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/runtime_names.hpp"
#include "tests/app/ship_fixture.hpp"
#include "tests/fake_urbit/fake_urbit.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/http_test_server.hpp"

namespace zorvek::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCode = "lidlut-tabwed";

// The events of this pier named `name`, once there are at least `count` of them (real time: the
// headless program waits on the real clock).
std::vector<Json> wait_events(HeadlessHost& host, const std::string& pier, const std::string& name,
                              std::size_t count) {
  std::vector<Json> picked;
  (void)eventually(
      [&] {
        picked.clear();
        for (const auto& event : host.events()) {
          if (event["event"] == name && event["payload"].value("pier_path", "") == pier) {
            picked.push_back(event["payload"]);
          }
        }
        return picked.size() >= count;
      },
      std::chrono::seconds(30));
  return picked;
}

// The stand-ins of these cases run scripts of their own: their lens answers.
class ChannelCommands : public ShipHostTest {};

Json boot_zod(HeadlessHost& host, const fs::path& binary, const fs::path& ships) {
  return host.call("boot_comet", Json{{"binaryPath", binary.string()},
                                      {"pierDir", ships.string()},
                                      {"cometName", "zod"},
                                      {"loomSize", nullptr}}
                                     .dump());
}

TEST_F(ChannelCommands, ABootedCometAnswersEveryChannel) {
  make_base("channel-commands");
  const fs::path& ships = ships_;
  const fs::path& record = record_;
  const auto binary = fake_urbit::install(base_ / "bin", fake_urbit::runtime_name());
  // Settings only: the stand-in boots as a real ship does, conn and lens endpoints included.
  fake_urbit::write_script(base_ / "bin", "set record " + record.string() +
                                              "\nset lifetime 60\nset code " + kCode +
                                              "\nset version-rev 3.1\nset next-rev 3.2"
                                              "\nset lens-name ~sampel-palnet\n");
  HeadlessHost& host = start_host("");
  const std::string pier = (ships / "zod").string();
  started_.push_back(pier);
  const std::string args = Json{{"pierPath", pier}}.dump();
  auto booted = boot_zod(host, binary, ships);
  ASSERT_TRUE(booted["ok"].get<bool>()) << booted.dump();

  // Once the pier is live, the fetchers bring the code and the name over lens.
  auto codes = wait_events(host, pier, "ship-code", 1);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].dump(), Json({{"pier_path", pier}, {"code", kCode}}).dump());
  auto names = wait_events(host, pier, "ship-azimuth-name", 1);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0]["azimuth_name"], "~sampel-palnet");
  const auto lens = fake_urbit::records_of(record, "lens");
  EXPECT_GE(lens.size(), 3u) << "a cancel, the code and the name";

  // Asked again, the stored code is announced at once.
  auto requested = host.call("request_access_code", args);
  ASSERT_TRUE(requested["ok"].get<bool>()) << requested.dump();
  EXPECT_EQ(requested["value"], nullptr);
  codes = wait_events(host, pier, "ship-code", 2);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[1]["code"], kCode);
  EXPECT_EQ(host.call("request_access_code", Json{{"pierPath", "/elsewhere"}}.dump())["error"],
            "No ship found at that path");
  for (const auto& line : wait_events(host, pier, "ship-log", 0)) {
    EXPECT_EQ(line["line"].get<std::string>().find(kCode), std::string::npos) << line.dump();
  }

  auto code = host.call("conn_get_access_code", args);
  ASSERT_TRUE(code["ok"].get<bool>()) << code.dump();
  EXPECT_EQ(code["value"], kCode);
  auto version = host.call("conn_get_version", args);
  ASSERT_TRUE(version["ok"].get<bool>()) << version.dump();
  EXPECT_EQ(
      version["value"].dump(),
      R"({"non":"vere","rev":"3.1","kel":[{"lal":"zuse","num":409},{"lal":"lull","num":321}],"next_rev":"3.2"})");
  auto listed = host.call("get_running_ships");
  ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
  const Json& ship = listed["value"][0];
  EXPECT_EQ(ship["pierPath"], pier);
  EXPECT_EQ(ship["accessCode"], kCode);
  EXPECT_EQ(ship["azimuthName"], "~sampel-palnet");
  EXPECT_EQ(ship["runtimeVersion"], "3.1");
  EXPECT_EQ(ship["zuseVersion"], "409");
  EXPECT_EQ(ship["nextRev"], "3.2");
  auto refused = host.call("recode", Json{{"pierPath", "/elsewhere"}}.dump());
  EXPECT_EQ(refused["error"], "Conn pipe is not available for this ship yet");

  // The click commands run the click script; Windows needs PowerShell for that.
  auto scry = host.call("scry_access_code", args);
  // (Wine's stand-in PowerShell starts, runs nothing and prints nothing.)
  if (scry["ok"].get<bool>() || platform::build_os() != "windows") {
    ASSERT_TRUE(scry["ok"].get<bool>()) << scry.dump();
    EXPECT_EQ(scry["value"], kCode);
    auto kelvin = host.call("scry_kelvin_version", args);
    EXPECT_EQ(kelvin["value"], "409") << kelvin.dump();
    auto all = host.call("scry_all_versions", args);
    EXPECT_EQ(all["value"].dump(),
              R"({"vere":"3.1","zuse":409,"lull":321,"arvo":0,"hoon":0,"nock":0})")
        << all.dump();
  }

  // Removing the ship ends its runtime; the host itself leaves ships running, as the window does.
  host.call("remove_ship", args);
  EXPECT_EQ(finish_host(), 0);
  if (!scry["ok"].get<bool>()) GTEST_SKIP() << "the click script cannot run here: " << scry.dump();
}

// The program a user runs asks the latest-version host its test-only setting names, as it
// takes the release host and the data folder from theirs.
TEST_F(ChannelCommands, TheLatestRevisionComesFromTheHostTheTestNames) {
  make_base("channel-latest");
  const fs::path& ships = ships_;
  const auto binary = fake_urbit::install(base_ / "bin", fake_urbit::runtime_name());
  fake_urbit::write_script(base_ / "bin", "set lifetime 60\nset version-rev 3.1\n");
  platform::testing::LoopbackHttpServer server([](const platform::testing::Request& request) {
    if (request.path != "/vere/edge/last") {
      return platform::testing::Reply::status("HTTP/1.1 404 Not Found");
    }
    return platform::testing::Reply::ok("3.4\n");
  });
  HeadlessHost& host = start_host("", {{"ZORVEK_TEST_LATEST_VERSION_HOST", server.base_url()}});
  const std::string pier = (ships / "zod").string();
  started_.push_back(pier);
  const std::string args = Json{{"pierPath", pier}}.dump();
  auto booted = boot_zod(host, binary, ships);
  ASSERT_TRUE(booted["ok"].get<bool>()) << booted.dump();
  Json version;
  (void)eventually(
      [&] {
        version = host.call("conn_get_version", args);
        return version["ok"].get<bool>();
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(version["ok"].get<bool>()) << version.dump();
  const auto next = host.call("get_running_ships")["value"][0]["nextRev"];
  host.call("remove_ship", args);
  EXPECT_EQ(finish_host(), 0);
  // Windows asks through PowerShell, which Wine's stand-in does not run.
  if (next.is_null() && platform::build_os() == "windows") {
    GTEST_SKIP() << "the latest-version fetch cannot run here";
  }
  EXPECT_EQ(next, "3.4");
}

}  // namespace
}  // namespace zorvek::testing

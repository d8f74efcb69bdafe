// The click operations through the click stand-in (through PowerShell and winclick.ps1 on
// Windows), against the stand-in runtime's conn endpoint.
#include <gtest/gtest.h>

#include "channels/call_bound.hpp"
#include "channels/click.hpp"
#include "channels/click_ops.hpp"
#include "platform/run_capture.hpp"
#include "tests/channels/fake_ship.hpp"

namespace zorvek::channels {
namespace {

using testing::FakeShip;

// Any script other than winclick.ps1 counts as runnable without a probe. For winclick.ps1 a real
// command must exit with 0 and print "ready"; comparing only the start of the output tolerates the
// line break after it.
bool click_runs_here() {
  if (click_script_name() != "winclick.ps1") return true;
  // Wine's stand-in PowerShell starts and runs nothing.
  auto probe =
      platform::run_capture({"powershell.exe", "-NoProfile", "-Command", "Write-Output ready"});
  return probe && probe->exit_code == 0 && probe->out.starts_with("ready");
}

TEST(ClickRunner, TheFourOperationsAnswerThroughTheScript) {
  if (!click_runs_here()) GTEST_SKIP() << "PowerShell is not available here";
  // A pier path with every kind of single quote reaches the script unchanged.
  FakeShip ship("set code sampel-code\nset zuse 410\nset lull 322\nset version-rev 3.1", true,
                "o'zod \xE2\x80\x98\xE2\x80\x99\xE2\x80\x9A\xE2\x80\x9B");
  auto code = scry_access_code(ship.pier(), ship.app());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, "sampel-code");
  EXPECT_EQ(ship.record().access_code, "") << "the click code is answered, never stored";
  auto versions = scry_all_versions(ship.pier(), ship.app());
  ASSERT_TRUE(versions) << versions.error();
  // The settings supply only 3.1, 410 and 322; the remaining three numbers come back as 0.
  EXPECT_EQ(*versions, (AllVersions{"3.1", 410, 322, 0, 0, 0}));
  auto kelvin = scry_kelvin_version(ship.pier(), ship.app());
  ASSERT_TRUE(kelvin) << kelvin.error();
  EXPECT_EQ(*kelvin, "410");
  // This call has to come last, because it ends the ship that the earlier ones need.
  auto exit = send_drum_exit_via_click(ship.pier(), ship.app());
  ASSERT_TRUE(exit) << exit.error();
  EXPECT_EQ(ship.child()->wait(), 0) << "the drum exit ended the ship";
  // The list also fixes the count: each operation makes exactly one conn request, in call order.
  EXPECT_EQ(ship.conn_kinds(),
            (std::vector<std::string>{"access-code", "version", "kelvin", "drum-exit"}));
  EXPECT_TRUE(ship.sink().events().empty()) << "the click channel announces nothing";
}

TEST(ClickRunner, AScriptThatFailsReportsItsStandardError) {
  if (!click_runs_here()) GTEST_SKIP() << "PowerShell is not available here";
  FakeShip ship("", false);  // nothing serves the pier's conn endpoint
  // Only this stem is compared, since the text after it depends on the pipe's path and on the
  // system. Three of the operations put their own words before it.
  const std::string why = "zorvek-click: Failed to connect to conn pipe ";
  auto code = scry_access_code(ship.pier(), ship.app());
  ASSERT_FALSE(code);
  EXPECT_TRUE(code.error().starts_with("click failed to get access code: " + why)) << code.error();
  auto versions = scry_all_versions(ship.pier(), ship.app());
  ASSERT_FALSE(versions);
  // Empty output is reported before the exit code.
  EXPECT_EQ(versions.error(),
            "click returned empty output (ship may not be ready or thread failed)");
  auto kelvin = scry_kelvin_version(ship.pier(), ship.app());
  ASSERT_FALSE(kelvin);
  EXPECT_TRUE(kelvin.error().starts_with("click failed to get kelvin version: " + why))
      << kelvin.error();
  auto exit = send_drum_exit_via_click(ship.pier(), ship.app());
  ASSERT_FALSE(exit);
  EXPECT_TRUE(exit.error().starts_with("click failed: " + why)) << exit.error();
}

TEST(ClickRunner, OutputThatIsNoCodeIsRefused) {
  if (!click_runs_here()) GTEST_SKIP() << "PowerShell is not available here";
  // The blank inside the value makes it unfit as an access code, although the script itself runs
  // and prints something.
  FakeShip ship("set code bad code");
  auto code = scry_access_code(ship.pier(), ship.app());
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "click returned no access code");
}

TEST(ClickRunner, AHungScriptHoldsTheCallerOnlyForTheBound) {
  if (!click_runs_here()) GTEST_SKIP() << "PowerShell is not available here";
  FakeShip ship("set replies never");
  set_call_bound(std::chrono::milliseconds(500));
  auto code = scry_access_code(ship.pier(), ship.app());
  // The bound is put back before the assertions, because a failing ASSERT leaves the test at once
  // and would otherwise carry the 500 ms over into later tests.
  set_call_bound(std::nullopt);
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error(), "failed to execute click for access code: no answer within 500 ms");
}

// An app whose resources and executable folders are `folder`.
state::AppHandle app_in(const std::filesystem::path& folder) {
  // The sink and the state are null, so this handle suits only calls that need nothing but the two
  // folders.
  return state::AppHandle(nullptr, nullptr, folder, folder);
}

TEST(ClickRunner, AMissingScriptAndOneThatCannotStart) {
  FakeShip ship("", false);
  const auto empty = ship.folder() / "empty";
  std::filesystem::create_directories(empty);
  const auto nowhere = app_in(empty);
  // The list of tried paths varies with the platform and the folder, so the expected text stops at
  // its opening bracket.
  const std::string missing =
      "click binary '" + std::string(click_script_name()) + "' not found. Tried paths: [";
  EXPECT_TRUE(scry_access_code(ship.pier(), nowhere).error().starts_with(missing));
  EXPECT_TRUE(scry_all_versions(ship.pier(), nowhere).error().starts_with(missing));
  EXPECT_TRUE(scry_kelvin_version(ship.pier(), nowhere).error().starts_with(missing));
  EXPECT_TRUE(send_drum_exit_via_click(ship.pier(), nowhere).error().starts_with(missing));

  // The skip comes after the missing-script checks, so those still run on Windows. PowerShell
  // itself would start there, and the start failure tested below could not occur.
  if (click_script_name() == "winclick.ps1") GTEST_SKIP() << "PowerShell starts any script file";
  // A script file that is no program: the start itself fails.
  const auto broken = ship.folder() / "broken";
  // The file goes into a "resources" folder below the app's folder, where the lookup finds it; the
  // error is then about starting the script and no longer about finding it.
  testing::write_file(broken / "resources" / std::string(click_script_name()), "not a program");
  const auto app = app_in(broken);
  struct Case {
    std::string error;
    std::string prefix;
  };
  // The four calls run while the table is being built, so the loop only compares texts. The drum
  // exit says "launch" where the scries say "execute".
  const Case cases[] = {
      {scry_access_code(ship.pier(), app).error(), "failed to execute click for access code: "},
      {scry_all_versions(ship.pier(), app).error(), "failed to execute click for all versions: "},
      {scry_kelvin_version(ship.pier(), app).error(),
       "failed to execute click for kelvin version: "},
      {send_drum_exit_via_click(ship.pier(), app).error(), "failed to launch click: "},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.error.starts_with(c.prefix)) << c.error;
    // The operating system's own reason must be part of the message, whatever its number is.
    EXPECT_NE(c.error.find("(os error "), std::string::npos) << c.error;
  }
}

}  // namespace
}  // namespace zorvek::channels

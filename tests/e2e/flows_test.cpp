// A person's flows through the whole program in its window, against the stand-in runtime. Each
// step clicks and types in the page as the person does; each keeps a picture of the window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/session.hpp"

namespace zorvek::e2e {
namespace {

// A ship whose boot takes a while between its first lines and its web interface, as a real
// one's does: longer than the page's poll of the ship list, so the card is seen booting first.
constexpr const char* kSlowBoot = R"(set lifetime 300
version
print ames: live on 31337
conn
sleep 11000
web 8080
lens
pier-live
print ~${NAME}:dojo> 
wait
)";

bool has_display() {
  return std::getenv("DISPLAY") != nullptr;
}

fs::path write_file(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(Flows, FirstStartDownloadsTheRuntimeBootsACometAndOpensItsWebInterface) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("first_start");
  ReleaseHost host;
  const fs::path script = write_file(session.home() / "ship.script", kSlowBoot);
  const std::vector<Json> steps = {
      step("no ships", "await E.seen('No servers booted yet'); return E.text();"),
      step("welcome",
           "await E.click('+ Boot New Server'); await E.seen('Welcome to Zorvek'); return "
           "E.text();"),
      step("setup",
           "await E.click('🌑 Boot New Free Comet'); await E.seen('Set Up Your Free Comet');"
           " return E.text();",
           false),
      choose("folder",
             "await E.click('Browse');"
             " const f = await E.until(() => [...document.querySelectorAll('input[readonly]')]"
             "   .find((i) => i.value !== ''), 'the chosen folder');"
             " await E.type('input[placeholder=\"my-urbit\"]', 'first-comet');"
             " return f.value;",
             session.ships()),
      step("download screen",
           "await E.click('Next →'); await E.seen('Downloading Urbit Runtime'); return E.text();"),
      step("downloading",
           "await E.click('Download Runtime');"
           " const bar = await E.until(() => { const b = "
           "document.querySelector('[role=progressbar]');"
           "   return b && Number(b.getAttribute('aria-valuenow')) > 0 && b; }, 'download "
           "progress');"
           " return Number(bar.getAttribute('aria-valuenow'));"),
      step("downloaded", "await E.seen('Boot Your Server'); return E.text();"),
      step("booting",
           "await E.click('Boot Server 🚀'); await E.seen('Booting… this can take a few minutes.');"
           " const card = await E.until(() => document.querySelector('.ship-card .ship-status'),"
           "   'the ship card', 15000);"
           " return E.textOf(card);"),
      step("running", "await E.seen('Server is running!'); return E.text();"),
      step("open",
           "await E.click('Open Landscape →', 'button', document.querySelector('.boot-wizard'));"
           " const card = await E.until(() => document.querySelector('.ship-card .ship-status'),"
           "   'the ship card');"
           " await E.until(() => !document.querySelector('.boot-wizard'), 'the wizard to close');"
           " await E.until(() => E.textOf(card).includes('Running'), 'the card to run');"
           " return E.textOf(document.querySelector('.ship-card'));"),
      step("light theme",
           "document.querySelector('.theme-toggle').click(); await E.pause(300);"
           " return document.querySelector('.app-container').dataset.theme;"),
  };
  const auto walk = session.run(steps, {{"ZORVEK_E2E_RELEASE_HOST", host.url()},
                                        {"ZORVEK_E2E_VERSION_HOST", host.url()},
                                        {"FAKE_URBIT_SCRIPT", script.string()}});
  ASSERT_TRUE(walk.passed(steps.size())) << walk.report();

  EXPECT_EQ(walk.value("folder"), session.ships().string());
  EXPECT_GT(walk.value("downloading").get<int>(), 0);
  // Behind the wizard the card shows the boot first.
  EXPECT_EQ(walk.value("booting"), Json("⏳ Booting"));
  // The runtime came from the release host and is the stand-in, ready to run.
  const fs::path runtime = session.ships() / fake_urbit::runtime_name();
  ASSERT_TRUE(fs::exists(runtime));
  EXPECT_EQ(read_text(runtime), read_text(fake_urbit::program()));
  const auto starts = fake_urbit::records_of(session.records_file(), "start");
  ASSERT_FALSE(starts.empty());
  const auto argv = starts.front()["argv"].dump();
  EXPECT_NE(argv.find(R"("-c","first-comet")"), std::string::npos) << argv;
  EXPECT_EQ(session.opened(), std::vector<std::string>{"http://localhost:8080"});
  EXPECT_NE(walk.value("open").get<std::string>().find("first-comet"), std::string::npos)
      << walk.value("open");
  EXPECT_EQ(walk.value("light theme"), "light");
}

}  // namespace
}  // namespace zorvek::e2e

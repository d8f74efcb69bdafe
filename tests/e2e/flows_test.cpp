// A person's flows through the whole program in its window, against the stand-in runtime. Each
// step clicks and types in the page as the person does; each keeps a picture of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "platform/process_alive.hpp"
#include "tests/e2e/session.hpp"
#include "tests/support/eventually.hpp"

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

// An armed button disarms 3 s after its first click, and the picture taken after the step that
// armed it may take longer than that on a busy machine: the next step arms it again if need be.
std::string rearm(const std::string& button, const std::string& armed) {
  return "if (![...document.querySelectorAll('button')].some((b) => E.textOf(b) === '" + armed +
         "')) await E.click('" + button + "');";
}

// The card of one pier, found by the pier it stands for: its title and its other texts change
// as the ship tells its name, so no text of the card can pick it out.
std::string card_of(const fs::path& pier) {
  return "[...document.querySelectorAll('.ship-card')].find((c) => c.dataset.pier === " +
         Json(pier.string()).dump() + ")";
}

// A step on a screen of the wizard: once its script has run, the wizard's head (the title, the
// progress dots, the ✕) is in view and is what a click there reaches, whatever the body under it
// has scrolled to. The step's result is its script's.
Json in_wizard(Json step) {
  step["script"] = "const result = await (async () => {" + step["script"].get<std::string>() + R"js(
  })();
  await E.until(() => {
    const dialog = document.querySelector('.modal-content').getBoundingClientRect();
    const parts = [...document.querySelectorAll(
      '.wizard-head h2, .wizard-head .progress-dot, .modal-close')];
    return parts.length > 1 && parts.every((part) => {
      const r = part.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return r.top >= dialog.top && r.bottom <= dialog.bottom && (hit === part || part.contains(hit));
    });
  }, "the wizard's head in view");
  return result;)js";
  return step;
}

// A comet booted through the wizard with a runtime the person already has.
std::vector<Json> boot_comet_with_runtime(const std::string& name, const fs::path& folder,
                                          const fs::path& runtime) {
  return {
      step("wizard " + name,
           "await E.click('+ Boot New Server'); await E.click('🌑 Boot New Free Comet');"
           " await E.seen('Set Up Your Free Comet');",
           false),
      choose("folder " + name,
             "await E.click('Browse');"
             " await E.until(() => [...document.querySelectorAll('input[readonly]')]"
             "   .find((i) => i.value !== ''), 'the chosen folder');"
             " await E.type('input[placeholder=\"my-urbit\"]', '" +
                 name +
                 "');"
                 " await E.click('Next →'); await E.seen('Downloading Urbit Runtime');",
             folder),
      choose("runtime " + name,
             "await E.click('Browse for existing binary'); await E.seen('Boot Your Server');",
             runtime),
      step("boot " + name,
           "await E.click('Boot Server 🚀'); await E.seen('Server is running!');"
           " await E.click('✕');"
           " await E.until(() => !document.querySelector('.boot-wizard'), 'the wizard to close');"
           " const card = await E.until(() => " +
               card_of(folder / name) +
               ", 'the card');"
               " await E.until(() => "
               "E.textOf(card.querySelector('.ship-status')).includes('Running'),"
               "   'the card to run');",
           false),
  };
}

std::vector<std::string> card_statuses_script_result(const Json& value) {
  std::vector<std::string> out;
  for (const auto& v : value) out.push_back(v.get<std::string>());
  return out;
}

// A runtime the start ended may stay a zombie for a while: its parent, since the program that
// started it is gone, is whatever reaps orphans on this machine, in its own time.
bool alive(long pid) {
  return platform::is_process_alive(static_cast<std::uint32_t>(pid));
}

TEST(Flows, ClosedWithShipsRunningTheNextStartReapsThemAndTheirPiersCanBeDeletedOrRemoved) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("reopen");
  const fs::path runtime =
      fake_urbit::install(session.home() / "runtime", fake_urbit::runtime_name());
  std::vector<Json> first;
  for (const char* name : {"alpha", "beta"}) {
    for (auto& s : boot_comet_with_runtime(name, session.ships(), runtime)) first.push_back(s);
  }
  first.push_back(step("both running",
                       "return [...document.querySelectorAll('.ship-card .ship-status')]"
                       ".map(E.textOf);"));
  const auto before = session.run(first);
  ASSERT_TRUE(before.passed(first.size())) << before.report();
  EXPECT_EQ(card_statuses_script_result(before.value("both running")),
            (std::vector<std::string>{"● Running", "● Running"}));
  // Closing the window ended the program; the ships' runtimes went on without it.
  std::vector<long> pids;
  for (const auto& record : fake_urbit::records_of(session.records_file(), "start")) {
    pids.push_back(record["pid"].get<long>());
  }
  ASSERT_EQ(pids.size(), 2u);
  for (long pid : pids) EXPECT_TRUE(alive(pid)) << pid;

  const std::string alpha = (session.ships() / "alpha").string();
  const std::string beta = (session.ships() / "beta").string();
  const std::vector<Json> second = {
      step("stopped",
           "await E.until(() => document.querySelectorAll('.ship-card').length === 2, 'two cards');"
           " await E.until(() => [...document.querySelectorAll('.ship-card .ship-status')]"
           "   .every((s) => E.textOf(s).includes('Stopped')), 'both stopped');"
           " return [...document.querySelectorAll('.ship-card .ship-status')].map(E.textOf);"),
      step("server information",
           "await E.click('Server Information'); await E.pick('.server-selector select', '" +
               alpha + "'); await E.seen('Delete pier'); return E.text();"),
      step("delete armed", "await E.click('Delete pier'); await E.seen('Click again to delete');"),
      step("deleted",
           rearm("Delete pier", "Click again to delete") +
               " await E.click('Click again to delete');"
               " await E.until(() => ![...document.querySelectorAll('.server-selector option')]"
               "   .some((o) => o.value === '" +
               alpha +
               "'), 'alpha to go');"
               " return [...document.querySelectorAll('.server-selector option')].map((o) => "
               "o.value);"),
      step(
          "remove",
          "await E.pick('.server-selector select', '" + beta +
              "');"
              " await E.click('Remove from Zorvek'); await E.click('Click again to remove');"
              " await E.click('Servers'); await E.seen('No servers booted yet'); return E.text();"),
  };
  const auto after = session.run(second);
  ASSERT_TRUE(after.passed(second.size())) << after.report();
  EXPECT_EQ(card_statuses_script_result(after.value("stopped")),
            (std::vector<std::string>{"○ Stopped", "○ Stopped"}));
  // The start ended the runtimes the last run left behind.
  for (long pid : pids) EXPECT_TRUE(testing::eventually([&] { return !alive(pid); })) << pid;
  EXPECT_EQ(after.value("deleted"), Json::array({beta}));
  EXPECT_FALSE(fs::exists(alpha));
  // Removing forgets the ship and keeps its pier.
  EXPECT_TRUE(fs::exists(beta));
}

TEST(Flows, APackFromTheMemoryPanel) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("pack");
  const fs::path runtime =
      fake_urbit::install(session.home() / "runtime", fake_urbit::runtime_name());
  std::vector<Json> steps = boot_comet_with_runtime("gamma", session.ships(), runtime);
  steps.push_back(
      step("memory panel",
           "await E.click('Memory Ops ▼');"
           " const panel = await E.until(() => document.querySelector('.memory-ops-panel'),"
           "   'the memory panel');"
           " return E.textOf(panel);"));
  steps.push_back(step(
      "pack",
      "const panel = document.querySelector('.memory-ops-panel');"
      " const label = [...panel.querySelectorAll('span')].find((s) => E.textOf(s) === 'Pack');"
      " let row = label; while (!row.querySelector('button')) row = row.parentElement;"
      " row.querySelector('button').click();"
      " await E.until(() => /complete|failed|error/i.test(E.textOf(panel)), 'the pack to end');"
      " return E.textOf(panel);"));
  const auto walk = session.run(steps);
  ASSERT_TRUE(walk.passed(steps.size())) << walk.report();
  const std::string panel = walk.value("pack").get<std::string>();
  EXPECT_NE(panel.find("✓ pack complete - restart requested."), std::string::npos) << panel;
}

// The wizard's boot of a key file or an existing pier, the paths picked in its choosers.
std::vector<Json> boot_from(const std::string& name, const std::string& choice,
                            const std::vector<fs::path>& picks) {
  std::vector<Json> steps = {
      step("wizard " + name, "await E.click('+ Boot New Server'); await E.click('" + choice + "');",
           false)};
  for (std::size_t i = 0; i < picks.size(); ++i) {
    steps.push_back(choose(fmt::format("pick {} {}", name, i + 1),
                           fmt::format(R"js(
      const browse = () => [...document.querySelectorAll('.boot-wizard button')]
        .filter((b) => E.textOf(b) === 'Browse')[{0}];
      await E.until(browse, 'the Browse button');
      browse().click();
      await E.until(() => document.querySelectorAll('.boot-wizard input[readonly]')[{0}].value !== '',
                    'the chosen path');)js",
                                       i),
                           picks[i]));
  }
  steps.push_back(step("boot " + name, R"js(
    await E.click('Boot Server 🖥️');
    await E.seen('Server is running!');
    const text = E.textOf(document.querySelector('.boot-wizard'));
    await E.click('✕');
    await E.until(() => !document.querySelector('.boot-wizard'), 'the wizard to close');
    return text;)js"));
  return steps;
}

TEST(Flows, AKeyFileBootAndExistingPiersWithAndWithoutTheirRuntime) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("key_and_existing");
  ReleaseHost host(std::chrono::milliseconds(0));
  const fs::path key = session.home() / "keys" / "sampel-palnet.key";
  fs::create_directories(key.parent_path());
  write_file(key, "0wAbCdE.fGhIj\n");
  const fs::path key_dir = session.ships() / "from-key";
  const fs::path bare = session.ships() / "bare" / "nec";
  const fs::path kept = session.ships() / "kept" / "bud";
  for (const auto& pier : {bare, kept}) fs::create_directories(pier / ".urb");
  fs::create_directories(key_dir);
  // This pier's runtime is already beside it; the other two are fetched.
  const fs::path kept_runtime = fake_urbit::install(kept.parent_path(), fake_urbit::runtime_name());
  std::vector<Json> steps;
  for (auto& s : boot_from("key", "🔑 Boot Server from Key File", {key, key_dir}))
    steps.push_back(s);
  for (auto& s : boot_from("bare", "📂 Boot Existing Server", {bare})) steps.push_back(s);
  for (auto& s : boot_from("kept", "📂 Boot Existing Server", {kept})) steps.push_back(s);
  steps.push_back(step("three running", R"js(
    await E.until(() => document.querySelectorAll('.ship-card').length === 3 &&
      [...document.querySelectorAll('.ship-card .ship-status')].every((s) => E.textOf(s).includes('Running')),
      'three running cards', 20000);
    return [...document.querySelectorAll('.ship-card')].map((c) => c.dataset.pier).sort();)js"));
  const auto walk = session.run(steps, {{"ZORVEK_E2E_RELEASE_HOST", host.url()}});
  ASSERT_TRUE(walk.passed(steps.size())) << walk.report();
  // The cards are told apart by their piers: a title turns into the name the ship tells.
  std::vector<std::string> piers = {(key_dir / "sampel-palnet").string(), bare.string(),
                                    kept.string()};
  std::sort(piers.begin(), piers.end());
  EXPECT_EQ(walk.value("three running"), Json(piers));
  // Two runtimes came from the release host; the one already there stayed as it was.
  EXPECT_EQ(host.requests(), 2);
  EXPECT_TRUE(fs::exists(key_dir / fake_urbit::runtime_name()));
  EXPECT_TRUE(fs::exists(bare.parent_path() / fake_urbit::runtime_name()));
  EXPECT_EQ(read_text(kept_runtime), read_text(fake_urbit::program()));
  const auto keys = fake_urbit::records_of(session.records_file(), "key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["bytes"], 13);
  // The key never stands on a command line.
  for (const auto& start : fake_urbit::records_of(session.records_file(), "start")) {
    EXPECT_EQ(start["argv"].dump().find("AbCdE"), std::string::npos) << start["argv"];
  }
}

TEST(Flows, AScheduleSavedInThePanelIsRunByTheSchedulerOnAFastClock) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("schedule");
  const fs::path runtime =
      fake_urbit::install(session.home() / "runtime", fake_urbit::runtime_name());
  // The program's clock runs a minute a second from the anchor on. The start time is worked out
  // when the schedule is saved, 20 of the program's minutes ahead of its clock then, so the pack
  // comes due some 20 s after the save however long the boot before it took.
  const auto anchor_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  std::vector<Json> steps = boot_comet_with_runtime("epsilon", session.ships(), runtime);
  const std::string card = card_of(session.ships() / "epsilon");
  steps.push_back(step("schedule panel", "const card = " + card + ";" + R"js(
    await E.click('Maintenance Scheduler ▼', 'button', card);
    await E.until(() => card.querySelector('input[aria-label="Start time"]'), 'the start time');
    return E.textOf(card);)js"));
  // The first row is pack's.
  steps.push_back(step("saved", "const card = " + card + ";" + R"js(
    const anchor = )js" + std::to_string(anchor_ms) +
                                    R"js(;
    const due = new Date(anchor + 60 * (Date.now() - anchor) + 20 * 60000);
    const pad = (n) => String(n).padStart(2, '0');
    await E.type('input[aria-label="Start time"]', `${pad(due.getHours())}:${pad(due.getMinutes())}`);
    await E.click('1d', 'button', card);
    const save = [...card.querySelectorAll('button')].find((b) => ['Save', 'Update'].includes(E.textOf(b)));
    save.click();
    await E.until(() => E.textOf(card).includes('Saved'), 'the schedule to be saved');
    return E.textOf(card);)js"));
  steps.push_back(step("ran", "const card = " + card + ";" + R"js(
    await E.click('Terminal ▼', 'button', card);
    await E.until(() => E.textOf(card).includes('online pack complete'), 'the scheduled pack', 90000);
    return E.textOf(card.querySelector('.log-view'));)js"));
  const auto walk = session.run(steps, {{"ZORVEK_E2E_CLOCK_SPEED", "60"},
                                        {"ZORVEK_E2E_CLOCK_ANCHOR_MS", std::to_string(anchor_ms)}});
  ASSERT_TRUE(walk.passed(steps.size())) << walk.report();
  const std::string log = walk.value("ran").get<std::string>();
  EXPECT_NE(log.find("[zorvek] Scheduled maintenance due: pack every 1 day(s)"), std::string::npos)
      << log;
}

TEST(Flows, StopRestartWithAnotherLoomAndRemove) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("stop_restart");
  const fs::path runtime =
      fake_urbit::install(session.home() / "runtime", fake_urbit::runtime_name());
  const std::string pier = (session.ships() / "delta").string();
  std::vector<Json> steps = boot_comet_with_runtime("delta", session.ships(), runtime);
  const std::string card = card_of(pier);
  steps.push_back(
      step("stop armed", "await E.click('Stop'); await E.seen('Click again to stop');"));
  steps.push_back(step("stopped", rearm("Stop", "Click again to stop") +
                                      " await E.click('Click again to stop');"
                                      " await E.until(() => E.textOf(" +
                                      card +
                                      ".querySelector('.ship-status'))"
                                      "   .includes('Stopped'), 'the card to stop');"
                                      " return E.textOf(" +
                                      card + ");"));
  steps.push_back(step("restarted", "await E.click('4 GiB', 'button', " + card +
                                        ");"
                                        " await E.click('Restart', 'button', " +
                                        card +
                                        ");"
                                        " await E.until(() => E.textOf(" +
                                        card +
                                        ".querySelector('.ship-status'))"
                                        "   .includes('Running'), 'the card to run again', 60000);"
                                        " return E.textOf(" +
                                        card + ");"));
  steps.push_back(step(
      "removed",
      "await E.click('Stop'); await E.click('Click again to stop');"
      " await E.until(() => E.textOf(" +
          card +
          ".querySelector('.ship-status'))"
          "   .includes('Stopped'), 'the card to stop');"
          " await E.click('Server Information'); await E.pick('.server-selector select', '" +
          pier +
          "');"
          " await E.click('Remove from Zorvek'); await E.click('Click again to remove');"
          " await E.click('Servers'); await E.seen('No servers booted yet'); return E.text();"));
  const auto walk = session.run(steps);
  ASSERT_TRUE(walk.passed(steps.size())) << walk.report();
  const auto starts = fake_urbit::records_of(session.records_file(), "start");
  ASSERT_EQ(starts.size(), 2u);
  // The restart runs the pier with the loom the person chose: 4 GiB is 2^32 bytes.
  const std::string restart = starts[1]["argv"].dump();
  EXPECT_NE(restart.find(R"("--loom","32")"), std::string::npos) << restart;
  EXPECT_TRUE(fs::exists(pier));
}

TEST(Flows, FirstStartDownloadsTheRuntimeBootsACometAndOpensItsWebInterface) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("first_start");
  ReleaseHost host;
  const fs::path script = write_file(session.home() / "ship.script", kSlowBoot);
  const std::vector<Json> steps = {
      step("no ships", "await E.seen('No servers booted yet'); return E.text();"),
      in_wizard(step("welcome",
                     "await E.click('+ Boot New Server'); await E.seen('Welcome to Zorvek');"
                     " await E.seen('Detected: linux / x86_64'); return "
                     "E.text();")),
      in_wizard(
          step("setup",
               "await E.click('🌑 Boot New Free Comet'); await E.seen('Set Up Your Free Comet');"
               " return E.text();",
               false)),
      in_wizard(
          choose("folder",
                 "await E.click('Browse');"
                 " const f = await E.until(() => [...document.querySelectorAll('input[readonly]')]"
                 "   .find((i) => i.value !== ''), 'the chosen folder');"
                 " await E.type('input[placeholder=\"my-urbit\"]', 'first-comet');"
                 " return f.value;",
                 session.ships())),
      in_wizard(step(
          "download screen",
          "await E.click('Next →'); await E.seen('Downloading Urbit Runtime'); return E.text();")),
      in_wizard(
          step("downloading",
               "await E.click('Download Runtime');"
               " const bar = await E.until(() => { const b = "
               "document.querySelector('[role=progressbar]');"
               "   return b && Number(b.getAttribute('aria-valuenow')) > 0 && b; }, 'download "
               "progress');"
               " return Number(bar.getAttribute('aria-valuenow'));")),
      in_wizard(step("downloaded", "await E.seen('Boot Your Server'); return E.text();")),
      in_wizard(step(
          "booting",
          "await E.click('Boot Server 🚀'); await E.seen('Booting… this can take a few minutes.');"
          " const card = await E.until(() => document.querySelector('.ship-card .ship-status'),"
          "   'the ship card', 15000);"
          " return E.textOf(card);")),
      in_wizard(step("running", "await E.seen('Server is running!'); return E.text();")),
      in_wizard(step("access code", R"js(
        const wizard = document.querySelector('.boot-wizard');
        await E.until(() => E.textOf(wizard).includes('Access code:'), 'the access code', 60000);
        return E.textOf(wizard.querySelector('.boot-success'));)js")),
      step("open",
           "await E.click('Open Landscape →', 'button', document.querySelector('.boot-wizard'));"
           " const card = await E.until(() => document.querySelector('.ship-card .ship-status'),"
           "   'the ship card');"
           " await E.until(() => !document.querySelector('.boot-wizard'), 'the wizard to close');"
           " await E.until(() => E.textOf(card).includes('Running'), 'the card to run');"
           " const title = document.querySelector('.ship-card .ship-title');"
           " await E.until(() => E.textOf(title).startsWith('~'), 'the name the ship gave', 30000);"
           " return E.textOf(title);"),
      [] {
        Json copy = step("copied", R"js(
          const code = await E.until(() => document.querySelector('.ship-card .access-code'), 'the code');
          await E.until(() => code.title === 'Click to copy access code', 'the code to be known', 30000);
          code.click();
          await E.pause(300);)js");
        copy["clipboard"] = true;
        return copy;
      }(),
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
  // The code the ship gave arrived in the wizard and was copied from the card.
  constexpr const char* kCode = "lidlut-tabwed-pillex-ridrup";
  EXPECT_NE(walk.value("access code").get<std::string>().find(std::string("Access code: ") + kCode),
            std::string::npos)
      << walk.value("access code");
  EXPECT_EQ(walk.value("copied"), kCode);
  EXPECT_EQ(session.opened(), std::vector<std::string>{"http://localhost:8080"});
  // The card names the ship by the name its ship gave (the stand-in's is ~zod). Only the title is
  // read: the picture beside it may still be on its way.
  EXPECT_EQ(walk.value("open"), "~zod");
  EXPECT_EQ(walk.value("light theme"), "light");
}

}  // namespace
}  // namespace zorvek::e2e

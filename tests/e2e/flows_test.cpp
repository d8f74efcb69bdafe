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

// ---- The person's place while a ship prints ------------------------------------------------

// A step whose result is what the person's hand then does (see driver.cpp).
Json hand(std::string name, std::string script) {
  Json s = step(std::move(name), std::move(script), false);
  s["hand"] = true;
  return s;
}

// What every step of the place flow shares: the cards by their ship, the printing terminal, its
// lines and where things stand. A failed check throws, which fails the step with its text.
constexpr const char* kPlace = R"js(
const P = window.__place ??= (() => {
  const card = (name) =>
    [...document.querySelectorAll('.ship-card')].find((c) => c.dataset.pier.endsWith('/' + name));
  const center = (el) => {
    const r = el.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  };
  const list = () => document.querySelector('main');
  const view = () => {
    const r = list().getBoundingClientRect();
    return { top: r.top + list().clientTop, bottom: r.top + list().clientTop + list().clientHeight };
  };
  const box = () => card('wes')?.querySelector('.log-view');
  const number = (row) => Number(/line (\d+)/.exec(row?.textContent ?? '')?.[1] ?? -1);
  const newest = () => number(box()?.lastElementChild);
  const gap = () => box().scrollHeight - box().clientHeight - box().scrollTop;
  const inView = (el) => {
    const r = el.getBoundingClientRect();
    const v = view();
    return r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5;
  };
  const endInView = () => {
    const b = box().getBoundingClientRect().bottom;
    const v = view();
    return b >= v.top - 0.5 && b <= v.bottom + 0.5;
  };
  // The topmost line in the terminal and how far its top stands below the box's.
  const topRow = () => {
    const b = box();
    const t = b.getBoundingClientRect().top + b.clientTop;
    const r = [...b.children].find((x) => x.getBoundingClientRect().bottom > t + 0.5);
    return [r.textContent, Math.round(r.getBoundingClientRect().top - t)];
  };
  const lastShown = () => {
    const b = box().getBoundingClientRect();
    const l = box().lastElementChild.getBoundingClientRect();
    return l.bottom <= b.bottom + 0.5 && l.top >= b.top - 0.5 && inView(box().lastElementChild);
  };
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  // Waits until the terminal has drawn `n` more lines.
  async function lines(n) {
    const from = newest();
    await E.until(() => newest() >= from + n, `${n} more lines after line ${from}`);
  }
  // What `read` gives once it has stayed the same for ten frames in a row.
  async function still(read, what) {
    const end = Date.now() + 30000;
    let last = null;
    for (let same = 0; same < 10; ) {
      if (Date.now() > end) throw new Error('timed out waiting for ' + what + ' to stand still');
      const now = JSON.stringify(read());
      same = now === last ? same + 1 : 0;
      last = now;
      await frame();
    }
    return JSON.parse(last);
  }
  const check = (ok, what) => {
    if (!ok) throw new Error(what);
  };
  const button = (text, root = document) => E.find(text, 'button', root);
  // While the person reads the terminal: its jump control, and how many lines it says arrived.
  const jump = () => card('wes')?.querySelector('.log-jump');
  const arrived = () => Number((jump()?.textContent ?? '').replace(/\D/g, '') || 0);
  // The card at the top of the list's view, by its ship, and how far the view's top stands into it.
  const topCard = () => {
    const top = view().top;
    const c = [...document.querySelectorAll('.ship-card')].find((x) => x.getBoundingClientRect().bottom > top + 0.5);
    return [c.dataset.pier.split('/').pop(), Math.round(top - c.getBoundingClientRect().top)];
  };
  // The terminal shows its newest line inside its own edges.
  const newestInBox = () => {
    const b = box().getBoundingClientRect();
    const l = box().lastElementChild.getBoundingClientRect();
    return l.bottom <= b.bottom + 0.5 && l.top >= b.top - 0.5;
  };
  return { card, center, list, view, box, newest, gap, inView, endInView, topRow, lastShown, lines,
           still, check, button, jump, arrived, topCard, newestInBox };
})();
)js";

Json place(std::string name, std::string body, bool shot = false) {
  return step(std::move(name), kPlace + body, shot);
}

Json place_hand(std::string name, std::string body) {
  return hand(std::move(name), kPlace + body);
}

// One round of the person's place in the theme the page has: a box opening above the followed
// terminal, reading back in it while it prints, each view's place, refusals where they were
// pressed, the long name. `wide` is the 1280×800 window, with two cards a row.
std::vector<Json> place_round(const std::string& tag, bool wide, const fs::path& not_a_pier,
                              const fs::path& gone) {
  std::vector<Json> steps;
  const auto add = [&](Json s) { steps.push_back(std::move(s)); };
  // Something opens above the followed terminal: at 1280×800 the 2nd card's memory panel, beside
  // the 1st card above the 4th; at 800×600, one card a row, the 4th card's box for a refused code
  // request, between its buttons and its terminal.
  const std::string opener = wide ? "P.card('nec').querySelector('.panel-toggle-memoryManager')"
                                  : "P.card('wes').querySelector('.access-code')";
  const std::string opened = wide ? "P.card('nec').querySelector('.memory-ops-panel')"
                                  : "P.card('wes').querySelector('.card-error')";
  add(place(tag + " followed", R"js(
    if (!P.box()) P.card('wes').querySelector('.panel-toggle-terminal').click();
    await E.until(() => P.box() && P.box().children.length > 0, 'the terminal');
    P.list().scrollTop += P.box().getBoundingClientRect().bottom - P.view().bottom;
    await P.lines(5);
    P.check(P.endInView() && P.gap() <= 1.5, `the printing terminal is followed: gap ${P.gap()}`);
    window.__listTop = P.list().scrollTop;
    return window.__listTop;)js"));
  add(place_hand(tag + " open above", "return [{click: P.center(" + opener + ")}];"));
  add(place(tag + " opened",
            "await E.until(() => " + opened + ", 'what opened'); await P.lines(10);" + R"js(
    const opener = )js" +
                opener + ", opened = " + opened + R"js(;
    P.check(P.list().scrollTop === window.__listTop,
            `the list moved from ${window.__listTop} to ${P.list().scrollTop}`);
    P.check(P.inView(opener), 'the pressed button left the view');
    const top = opened.getBoundingClientRect().top;
    P.check(top >= P.view().top && top < P.view().bottom, 'what opened is out of view');
    return P.list().scrollTop;)js",
            true));

  // Reading back in the terminal while it prints.
  add(place(tag + " follows again", R"js(
    for (const open of document.querySelectorAll('.panel-toggle.is-open')) {
      if (!P.card('wes').contains(open)) open.click();
    }
    P.list().scrollTop += P.box().getBoundingClientRect().bottom - P.view().bottom;
    await P.lines(5);
    P.check(P.gap() <= 1.5, `the terminal follows: gap ${P.gap()}`);
    window.__listTop = P.list().scrollTop;
    return P.gap();)js"));
  add(place_hand(tag + " wheel up", "return [{wheel: [...P.center(P.box()), -2]}];"));
  add(place(tag + " reading", R"js(
    await E.until(() => P.gap() > 60, 'the terminal to leave its end');
    const read = await P.still(P.topRow, 'the line read');
    // The box holds what it showed and says how many lines came meanwhile.
    const from = P.arrived();
    await E.until(() => P.arrived() >= from + 30, '30 lines to arrive while the person reads');
    const later = P.topRow();
    P.check(JSON.stringify(later) === JSON.stringify(read),
            `the line read moved: ${JSON.stringify(read)} became ${JSON.stringify(later)}`);
    P.check(!P.lastShown(), 'the newest line came into view while the person reads');
    P.check(P.list().scrollTop === window.__listTop, 'the list moved');
    P.check(P.box().children.length <= 301, `the box holds ${P.box().children.length} rows`);
    return read;)js",
            true));
  add(place_hand(tag + " wheel down",
                 "return [{wheel: [...P.center(P.box()), Math.ceil(P.gap() / 40) + 40]}];"));
  add(place(tag + " following", R"js(
    await E.until(() => P.gap() <= 1.5, 'the terminal to follow again');
    await P.lines(10);
    P.check(P.gap() <= 1.5 && P.lastShown(), `the terminal follows: gap ${P.gap()}`);
    return P.gap();)js",
            true));

  // The keyboard reads the terminal once a click on a line has given it the focus; its keys move
  // it and never the list.
  add(place_hand(tag + " click a line", "return [{click: P.center(P.box())}];"));
  add(place(tag + " focused", R"js(
    await E.until(() => document.activeElement === P.box(), 'the terminal to take the focus');
    window.__listTop = P.list().scrollTop;
    return true;)js"));
  add(place_hand(tag + " page up", "return [{key: 'Page_Up'}];"));
  add(place(tag + " read by keys", R"js(
    await E.until(() => P.gap() > 60 && P.jump(), 'the terminal to leave its end');
    const read = P.topRow();
    const from = P.arrived();
    await E.until(() => P.arrived() >= from + 20, '20 lines to arrive while the person reads');
    P.check(JSON.stringify(P.topRow()) === JSON.stringify(read),
            `the line read moved: ${JSON.stringify(read)} became ${JSON.stringify(P.topRow())}`);
    P.check(P.list().scrollTop === window.__listTop, 'PageUp moved the list');
    return read;)js",
            true));
  add(place_hand(tag + " end", "return [{key: 'End'}];"));
  add(place(tag + " end follows", R"js(
    await E.until(() => P.gap() <= 1.5 && !P.jump(), 'the terminal to follow again');
    await P.lines(5);
    P.check(P.gap() <= 1.5 && P.newestInBox(), `the terminal follows: gap ${P.gap()}`);
    P.check(P.list().scrollTop === window.__listTop, 'End moved the list');
    return P.gap();)js"));

  // A resize wraps the lines anew: the followed terminal shows its newest line after it, and
  // the list keeps the card at its top. `wide` narrows the window, the small one is maximized.
  add(place(tag + " before the resize", R"js(
    await P.lines(5);
    window.__topCard = P.topCard();
    window.__wrapped = P.box().scrollHeight;
    return window.__topCard;)js"));
  for (const auto& [name, size] :
       {std::pair{std::string(" resized"), wide ? std::pair{1000, 800} : std::pair{1280, 800}},
        std::pair{std::string(" resized back"),
                  wide ? std::pair{1280, 800} : std::pair{800, 600}}}) {
    Json resized = place(tag + name,
                         "await E.until(() => innerWidth === " + std::to_string(size.first) +
                             ", 'the window size');" +
                             R"js(
      await P.lines(5);
      for (let sample = 0; sample < 5; sample++) {
        await P.lines(2);
        P.check(P.gap() <= 1.5 && P.newestInBox() && !P.jump(),
                `sample ${sample}: the terminal stopped following, gap ${P.gap()}`);
      }
      const [name, depth] = window.__topCard;
      const now = Math.round(P.view().top - P.card(name).getBoundingClientRect().top);
      P.check(Math.abs(now - depth) <= 1, `the card ${name} stands ${now} px into the view, not ${depth}`);
      return [window.__wrapped, P.box().scrollHeight];)js",
                         true);
    resized["size"] = {size.first, size.second};
    add(std::move(resized));
  }

  // Each view keeps its place.
  add(place_hand(tag + " wheel the list", R"js(
    const room = P.list().scrollHeight - P.list().clientHeight;
    window.__wanted = Math.round(room * 0.6);
    const notches = (window.__wanted - P.list().scrollTop) / 70;
    const r = P.list().getBoundingClientRect();
    return [{wheel: [r.left + 6, r.top + r.height / 2, notches]}];)js"));
  add(place(tag + " list left", R"js(
    const left = await P.still(() => P.list().scrollTop, 'the list');
    const room = P.list().scrollHeight - P.list().clientHeight;
    P.check(left > 0 && left < room, `the list stands at ${left} of ${room}`);
    window.__left = P.topCard();
    return window.__left;)js"));
  for (const char* view : {"Server Information", "Scheduler"}) {
    add(place_hand(tag + " to " + view,
                   std::string("return [{click: P.center(P.button('") + view + "'))}];"));
    add(place(tag + " " + view + " at its top",
              std::string(R"js(
      await E.until(() => document.querySelector('.view-button.is-active')?.textContent === ')js") +
                  view + R"js(', 'the view');
      await E.until(() => document.querySelector('.info-title, .view-heading'), 'its heading');
      P.check(P.list().scrollTop === 0, `it opened at ${P.list().scrollTop}`);
      return P.list().scrollTop;)js",
              true));
  }
  add(place_hand(tag + " back to the list", "return [{click: P.center(P.button('Servers'))}];"));
  add(place(tag + " list where it was", R"js(
    await E.until(() => document.querySelectorAll('.ship-card').length === 12, 'the cards');
    // The same card at the same depth, though the terminal open above it when the person left
    // came back closed.
    const back = P.topCard();
    P.check(back[0] === window.__left[0] && Math.abs(back[1] - window.__left[1]) <= 1,
            `the list shows ${JSON.stringify(back)}, not ${JSON.stringify(window.__left)}`);
    return back;)js",
            true));

  // A refused delete in the ship's information panel, a refused restart in its card.
  add(place_hand(tag + " to the panel",
                 "return [{click: P.center(P.button('Server Information'))}];"));
  add(place(
      tag + " the folder without a pier",
      "await E.until(() => document.querySelector('.server-selector select'), 'the selector');"
      " await E.pick('.server-selector select', " +
          Json(not_a_pier.string()).dump() +
          ");"
          " await E.until(() => E.textOf(document.querySelector('.info-pier-path')) === " +
          Json(not_a_pier.string()).dump() + ", 'its panel'); return true;"));
  // The second click goes where the first went: the armed button must still be there.
  add(place_hand(tag + " delete", R"js(
    const button = P.button('Delete pier');
    window.__pressed = [P.center(button), JSON.stringify(button.getBoundingClientRect())];
    return [{click: window.__pressed[0]}];)js"));
  add(place_hand(tag + " delete again", R"js(
    const armed = await E.until(() => P.button('Click again to delete'), 'the armed button');
    const [[x, y], rect] = window.__pressed;
    P.check(JSON.stringify(armed.getBoundingClientRect()) === rect, 'the armed button moved');
    P.check(armed.contains(document.elementFromPoint(x, y)), 'the armed button left the pointer');
    return [{click: [x, y]}];)js"));
  add(place(tag + " delete refused", R"js(
    const error = await E.until(() => document.querySelector('.server-info-panel .info-error'), 'the refusal');
    return E.textOf(error);)js",
            true));
  add(place_hand(tag + " back to the cards", "return [{click: P.center(P.button('Servers'))}];"));
  add(place_hand(tag + " restart the gone pier", R"js(
    await E.until(() => document.querySelectorAll('.ship-card').length === 12, 'the cards');
    const restart = P.card(')js" + gone.filename().string() +
                                                     R"js(').querySelector('.restart-button');
    restart.scrollIntoView({ block: 'center' });
    await new Promise((r) => requestAnimationFrame(r));
    return [{click: P.center(restart)}];)js"));
  add(place(tag + " restart refused",
            R"js(
    const error = await E.until(() => P.card(')js" +
                gone.filename().string() +
                R"js(').querySelector('.card-error'), 'the refusal');
    return E.textOf(error);)js",
            true));

  // The long name in the server information head.
  add(place_hand(tag + " to the long name",
                 "return [{click: P.center(P.button('Server Information'))}];"));
  add(place(tag + " long name", R"js(
    await E.until(() => document.querySelector('.server-selector select'), 'the selector');
    const nec = [...document.querySelectorAll('.server-selector option')].find((o) => o.value.endsWith('/nec'));
    await E.pick('.server-selector select', nec.value);
    const title = await E.until(() => {
      const t = document.querySelector('.info-ship-title');
      return t && t.textContent.startsWith('éé') && t;
    }, 'the long name');
    const t = title.getBoundingClientRect();
    const badge = document.querySelector('.info-status-badge').getBoundingClientRect();
    const panel = document.querySelector('.server-info-panel').getBoundingClientRect();
    P.check(t.right <= badge.left + 0.5, `the name runs to ${t.right}, under the badge at ${badge.left}`);
    P.check(t.right <= panel.right + 0.5 && badge.right <= panel.right + 0.5, 'the head runs past the panel');
    P.check(getComputedStyle(title).textOverflow === 'ellipsis', 'no ellipsis');
    return [title.scrollWidth > title.clientWidth, Math.round(t.right), Math.round(badge.left)];)js",
            true));
  add(place_hand(tag + " to the cards again", "return [{click: P.center(P.button('Servers'))}];"));

  // A panel toggle stays under the pointer when its panel opens: a second click in place closes.
  add(place_hand(tag + " open a panel", R"js(
    await E.until(() => document.querySelectorAll('.ship-card').length === 12, 'the cards');
    const toggle = P.card('zod').querySelector('.panel-toggle-memoryManager');
    toggle.scrollIntoView({ block: 'center' });
    await new Promise((r) => requestAnimationFrame(r));
    window.__pressed = [P.center(toggle), JSON.stringify(toggle.getBoundingClientRect())];
    return [{click: window.__pressed[0]}];)js"));
  add(place_hand(tag + " close it in place", R"js(
    const toggle = P.card('zod').querySelector('.panel-toggle-memoryManager');
    await E.until(() => toggle.getAttribute('aria-expanded') === 'true', 'the panel to open');
    const [[x, y], rect] = window.__pressed;
    P.check(JSON.stringify(toggle.getBoundingClientRect()) === rect, 'the toggle moved');
    return [{click: [x, y]}];)js"));
  add(place(tag + " closed in place", R"js(
    const toggle = P.card('zod').querySelector('.panel-toggle-memoryManager');
    await E.until(() => toggle.getAttribute('aria-expanded') === 'false', 'the panel to close');
    return true;)js"));
  return steps;
}

// The stand-in's printing: its boot lines, then a numbered line every 20 ms.
std::string printing_ship_script() {
  std::string script =
      "set lifetime 330\nversion\nprint ames: live on 31337\nconn\nweb 8080\npier-live\n"
      "print ~${NAME}:dojo> \n";
  for (int n = 1; n <= 15000; ++n) {
    script += fmt::format(
        "print ~${{NAME}}:dojo> line {} of a ship that prints all the time\nsleep 20\n", n);
  }
  return script + "wait\n";
}

TEST(Flows, ThePageKeepsThePersonsPlaceWhileAShipPrintsFiftyLinesASecond) {
  if (!has_display()) GTEST_SKIP() << "no display (run under xvfb-run)";
  Session session("place");
  const fs::path runtime =
      fake_urbit::install(session.home() / "runtime", fake_urbit::runtime_name());
  const fs::path script = write_file(session.home() / "ship.script", printing_ship_script());
  // Twelve known ships, stopped: the 4th (wes) prints once it is restarted, the 2nd (nec) has a
  // name of eighty letters é, the 5th's folder holds no pier and the 6th's folder is gone.
  const std::vector<std::string> names = {"zod", "nec", "bud", "wes", "sev", "per",
                                          "sut", "let", "ful", "pen", "syt", "dur"};
  std::string long_name;
  for (int i = 0; i < 80; ++i) long_name += "é";
  Json records = Json::array();
  for (const auto& name : names) {
    const fs::path pier = session.ships() / name;
    if (name == "sev")
      fs::create_directories(pier);
    else if (name != "per")
      fs::create_directories(pier / ".urb");
    records.push_back({{"name", name},
                       {"nickname", name == "nec" ? long_name : ""},
                       {"azimuthName", ""},
                       {"shipIcon", ""},
                       {"pierPath", pier.string()},
                       {"url", ""},
                       {"accessCode", ""},
                       {"status", "stopped"},
                       {"binaryPath", runtime.string()},
                       {"pid", nullptr},
                       {"loopbackPort", nullptr},
                       {"pierSizeBytes", nullptr},
                       {"runtimeVersion", ""},
                       {"zuseVersion", ""},
                       {"nextRev", nullptr},
                       {"connPort", nullptr},
                       {"loomSize", nullptr}});
  }
  const fs::path not_a_pier = session.ships() / "sev";
  const fs::path gone = session.ships() / "per";
  for (const auto& [size, wide] :
       {std::pair{std::pair{800, 600}, false}, std::pair{std::pair{1280, 800}, true}}) {
    fs::create_directories(session.data_folder());
    write_file(session.data_folder() / "zorvek_ships.json", records.dump(2));
    const std::string at = fmt::format("{}x{}", size.first, size.second);
    std::vector<Json> steps;
    Json sized =
        step(at + " listed",
             R"js(
      await E.until(() => innerWidth === )js" +
                 std::to_string(size.first) + " && innerHeight === " + std::to_string(size.second) +
                 R"js(, 'the window size');
      await E.until(() => document.querySelectorAll('.ship-card').length === 12, 'twelve cards');
      return [innerWidth, innerHeight];)js",
             false);
    sized["size"] = {size.first, size.second};
    steps.push_back(sized);
    steps.push_back(place_hand(at + " restart the printer", R"js(
      const restart = P.card('wes').querySelector('.restart-button');
      restart.scrollIntoView({ block: 'center' });
      return [{click: P.center(restart)}];)js"));
    steps.push_back(place_hand(at + " open its terminal", R"js(
      await E.until(() => E.textOf(P.card('wes').querySelector('.ship-status')).includes('Running'),
                    'the printer to run', 60000);
      return [{click: P.center(P.card('wes').querySelector('.panel-toggle-terminal'))}];)js"));
    steps.push_back(place(at + " printing", R"js(
      await E.until(() => P.newest() > 320, 'a full terminal', 60000);
      return P.newest();)js"));
    for (const char* theme : {"dark", "light"}) {
      const std::string tag = at + " " + theme;
      if (std::string(theme) == "light") {
        steps.push_back(
            place_hand(tag + " toggle",
                       "return [{click: P.center(document.querySelector('.theme-toggle'))}];"));
      }
      steps.push_back(place(tag + " theme", std::string(R"js(
        await E.until(() => document.querySelector('.app-container').dataset.theme === ')js") +
                                                theme + R"js(', 'the theme');
        return document.querySelector('.app-container').dataset.theme;)js"));
      for (auto& s : place_round(tag, wide, not_a_pier, gone)) steps.push_back(std::move(s));
    }
    // Each walk starts in the dark theme: the page's storage from the walk before goes.
    fs::remove_all(session.home() / "data" / "com.ostrivane.zorvek");
    const auto walk = session.run(steps, {{"FAKE_URBIT_SCRIPT", script.string()}});
    ASSERT_TRUE(walk.passed(steps.size())) << walk.report();
    for (const char* theme : {"dark", "light"}) {
      const std::string tag = at + " " + theme;
      EXPECT_EQ(walk.value(tag + " delete refused"),
                "Refusing to delete " + not_a_pier.string() +
                    ": it is not a pier (it holds no .urb folder)");
      EXPECT_EQ(walk.value(tag + " restart refused"), "Pier not found at " + gone.string());
      // Eighty letters é are wider than the head beside its badge at 800 px, not at 1280 px.
      EXPECT_EQ(walk.value(tag + " long name")[0], !wide) << walk.value(tag + " long name");
    }
  }
}

}  // namespace
}  // namespace zorvek::e2e

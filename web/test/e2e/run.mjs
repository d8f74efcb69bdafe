// Drives the built page (dist/) in the system Chromium with the mock bridge and a controlled
// clock, checks what a user would see, and writes screenshots of both themes to test-results/.
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { MOCK_SCRIPT, check, eq, injectMock, mockCount, waitUntil, withoutTransitions } from './lib.mjs';
import { serveDist } from './serve.mjs';

const WEB = fileURLToPath(new URL('../..', import.meta.url));
const DIST = join(WEB, 'dist');
const RESULTS = join(WEB, 'test-results');
const CHROMIUM = '/usr/bin/chromium';

// Suites in files of their own (see lib.mjs), run after the steps below in this order; one line
// registers one.
const SUITES = [
  './info-views.mjs',
  './ship-card.mjs',
  './wizard.mjs',
  './fit.mjs',
  './follow.mjs',
  './place.mjs',
  './reading.mjs',
];

const SHIPS = [
  ship('zod', 'C:\\piers\\zod', 'running'),
  ship('sampel-palnet', 'C:\\piers\\sampel-palnet', 'stopped'),
  ship('dozzod-marzod', 'C:\\piers\\comets\\dozzod-marzod', 'booting'),
];

function ship(name, pierPath, status) {
  return {
    name, nickname: '', azimuthName: '', shipIcon: '', pierPath,
    url: status === 'running' ? 'http://localhost:8080' : '', accessCode: '', status,
    binaryPath: 'C:\\piers\\urbit.exe', pid: null, loopbackPort: null, pierSizeBytes: null,
    runtimeVersion: '', zuseVersion: '', nextRev: null, connPort: null, loomSize: null,
  };
}

const steps = [];
function step(name, fn) {
  steps.push({ name, fn });
}

// Names only the mock bridge has: its globals and its methods, which minifying keeps.
const MOCK_MARKERS = ['__ZORVEK_MOCK__', '__ZORVEK_MOCK_SETUP__', 'pendingCalls', 'list_memory_schedules'];

step('the page files the program embeds hold no mock bridge', async () => {
  const mock = await readFile(MOCK_SCRIPT, 'utf8');
  eq(MOCK_MARKERS.filter((m) => !mock.includes(m)), [], 'markers missing from the mock script itself');
  const files = await readdir(DIST, { recursive: true, withFileTypes: true });
  for (const file of files.filter((f) => f.isFile())) {
    const text = await readFile(join(file.parentPath, file.name), 'latin1');
    eq(MOCK_MARKERS.filter((m) => text.includes(m)), [], `mock names in dist/${file.name}`);
  }
});

step('the built document is the index page the shell serves', async ({ page, base }) => {
  eq(await page.title(), 'Pelnik', 'title');
  eq(await page.getAttribute('html', 'lang'), 'en', 'language');
  const script = await page.getAttribute('script[type="module"]', 'src');
  check(/^\/assets\/index-[\w-]+\.js$/.test(script), `module script path ${script}`);
  const css = await page.getAttribute('link[rel="stylesheet"]', 'href');
  check(/^\/assets\/index-[\w-]+\.css$/.test(css), `stylesheet path ${css}`);
  const icon = await page.getAttribute('link[rel="icon"]', 'href');
  const res = await page.request.get(base + icon);
  eq([res.status(), res.headers()['content-type']], [200, 'image/svg+xml'], 'favicon');
  const logo = await page.$eval('h1 img.app-logo', (img) => [
    img.getAttribute('src'), img.naturalWidth, img.naturalHeight, img.width, img.height,
  ]);
  check(/^\/assets\/zorvek-app-logo-square-[\w-]+\.png$/.test(logo[0]), `logo path ${logo[0]}`);
  eq(logo.slice(1), [253, 253, 60, 60], 'logo size');
});

step('the header counts the listed ships and the banner offers the update', async ({ page }) => {
  await page.locator('.ship-count', { hasText: '3 servers' }).waitFor();
  eq(await page.locator('.ship-card').count(), 3, 'cards');
  eq(
    await page.textContent('.update-banner span'),
    'Version 0.2.0 is available: Faster start-up',
    'banner',
  );
  eq(await mockCount(page, 'get_running_ships'), 1, 'reads at mount');
});

step('the list is read again every 10 s of the page clock', async ({ page }) => {
  await page.clock.runFor(9_000);
  eq(await mockCount(page, 'get_running_ships'), 1, 'reads before 10 s');
  await page.clock.runFor(1_000);
  eq(await mockCount(page, 'get_running_ships'), 2, 'reads at 10 s');
});

step('ship-log lines are sent to the log writer, once each', async ({ page }) => {
  await page.evaluate(() => {
    const mock = window.__ZORVEK_MOCK__;
    mock.emit('ship-log', { line: '[zorvek] starting', pier_path: 'C:\\piers\\zod' });
    mock.emit('ship-log', { line: 'download line without a pier' });
    mock.emit('ship-log', { line: '~zod:dojo>', pier_path: 'C:\\piers\\zod' });
  });
  const appended = await page.evaluate(() =>
    window.__ZORVEK_MOCK__.callsOf('append_ship_log_line').map((c) => c.args.line),
  );
  eq(appended, ['[zorvek] starting', '~zod:dojo>'], 'appended lines');
});

step('dark theme', async ({ page }) => {
  eq(await page.getAttribute('.app-container', 'data-theme'), 'dark', 'theme');
  eq(await page.evaluate(() => localStorage.getItem('zorvek-theme')), 'dark', 'stored theme');
  const colours = await page.$eval('.app-container', (el) => getComputedStyle(el).backgroundColor);
  eq(colours, 'rgb(6, 11, 20)', 'container background');
  eq(await page.textContent('.theme-toggle'), '☀️', 'toggle face');
  await page.screenshot({ path: join(RESULTS, 'page-dark.png') });
});

step('light theme after the toggle', async ({ page }) => {
  await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), 'light', 'theme');
  eq(await page.evaluate(() => localStorage.getItem('zorvek-theme')), 'light', 'stored theme');
  const header = await page.$eval('.app-header', (el) => getComputedStyle(el).backgroundColor);
  eq(header, 'rgb(248, 250, 252)', 'header background');
  eq(await page.textContent('.theme-toggle'), '🌙', 'toggle face');
  await page.screenshot({ path: join(RESULTS, 'page-light.png') });
});

step('the boot modal follows the theme and closes on the dark area', async ({ page }) => {
  await page.click('.boot-button');
  await page.locator('.modal-content').waitFor();
  const box = await page.$eval('.modal-content', (el) => getComputedStyle(el).backgroundColor);
  eq(box, 'rgb(241, 245, 249)', 'modal box background');
  await page.screenshot({ path: join(RESULTS, 'modal-light.png') });
  await page.click('.modal-content');
  eq(await page.locator('.modal-overlay').count(), 1, 'open after a click inside');
  await page.mouse.click(5, 5);
  eq(await page.locator('.modal-overlay').count(), 0, 'closed after a click outside');
});

step('the header stacks at 720 px and not at 721 px', async ({ page }) => {
  const direction = () => page.$eval('.app-header', (el) => getComputedStyle(el).flexDirection);
  await page.setViewportSize({ width: 720, height: 700 });
  eq(await direction(), 'column', 'at 720 px');
  await page.screenshot({ path: join(RESULTS, 'narrow-light.png') });
  await page.setViewportSize({ width: 721, height: 700 });
  eq(await direction(), 'row', 'at 721 px');
  await page.setViewportSize({ width: 1100, height: 720 });
});

step('Check for Updates without an offer tells the user', async ({ page, dialogs }) => {
  await page.click('text=Later');
  eq(await page.locator('.update-banner').count(), 0, 'banner after Later');
  await page.evaluate(() => window.__ZORVEK_MOCK__.reply('plugin:updater|check', null));
  await page.click('text=Server Information');
  // The view asks the shown running ship for its versions by itself; only the check's count here.
  await page.locator('.server-info-panel').waitFor();
  const before = await mockCount(page, 'conn_get_version');
  await page.click('text=Check for Updates');
  await waitUntil(() => dialogs.length > 0, 'the alert');
  eq(dialogs, ["You're on the latest version."], 'alerts');
  const versions = await page.evaluate(() =>
    window.__ZORVEK_MOCK__.callsOf('conn_get_version').map((c) => c.args.pierPath),
  );
  eq(versions.slice(before), ['C:\\piers\\zod'], 'version queries');
});

async function main() {
  check(existsSync(join(DIST, 'index.html')), 'dist/index.html is missing: run `npm run build` first');
  check(existsSync(CHROMIUM), `${CHROMIUM} is missing: install Debian's chromium package`);
  await mkdir(RESULTS, { recursive: true });
  for (const file of SUITES) steps.push(...(await import(file)).steps);

  const server = await serveDist(DIST);
  const profiles = [];
  const launch = async () => {
    const profile = await mkdtemp(join(tmpdir(), 'zorvek-e2e-'));
    profiles.push(profile);
    return chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ],
      viewport: { width: 1100, height: 720 },
      deviceScaleFactor: 1,
    });
  };
  const context = await launch();
  // A browser whose pages keep the real clock: the controlled clock below holds every page of
  // the first one.
  const realTime = await launch();
  let passed = 0;
  let failed = 0;
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (err) => errors.push(String(err)));
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      void d.accept();
    });
    // The page's clock stands still and moves only through runFor, however slow the machine.
    await page.clock.install({ time: new Date('2025-01-15T12:00:00Z') });
    await page.clock.pauseAt(new Date('2025-01-15T12:00:01Z'));
    await page.addInitScript(
      ({ ships }) => {
        window.__ZORVEK_MOCK_SETUP__ = (mock) => {
          mock.reply('get_running_ships', ships);
          mock.reply('plugin:updater|check', {
            version: '0.2.0', currentVersion: '0.1.0', date: null, body: 'Faster start-up',
          });
        };
      },
      { ships: SHIPS },
    );
    await injectMock(page);
    await page.goto(`${server.url}/`);
    await withoutTransitions(page);

    for (const { name, fn } of steps) {
      try {
        await fn({ page, base: server.url, dialogs, realTime });
        check(errors.length === 0, `page errors: ${errors.join('; ')}`);
        passed++;
        console.log(`ok   ${name}`);
      } catch (err) {
        failed++;
        console.log(`FAIL ${name}\n     ${err instanceof Error ? err.message : err}`);
        break;
      }
    }
  } finally {
    await context.close();
    await realTime.close();
    await server.close();
    for (const profile of profiles) await rm(profile, { recursive: true, force: true });
  }
  const skipped = steps.length - passed - failed;
  console.log(`e2e: ${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ''}`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});

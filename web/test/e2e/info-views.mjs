// The "Scheduler" and "Server Information" views in the browser, on a page of their own whose
// mock holds ships with every field filled and a few schedules, in both themes.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, eq, injectMock, withoutTransitions } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const ZOD = 'C:\\piers\\zod';
const NEC = 'C:\\Users\\pilot\\piers\\nec';
const DAY = 86_400;
const NOW = Date.UTC(2025, 0, 15, 12, 0) / 1000;

const SHIPS = [
  {
    name: 'zod', nickname: 'Home star', azimuthName: '~zod', shipIcon: '', pierPath: ZOD,
    url: 'http://localhost:8080', accessCode: 'lidlut-tabwed-pillex-ridrup', status: 'running',
    binaryPath: 'C:\\piers\\urbit.exe', pid: 4812, loopbackPort: 12321, pierSizeBytes: 3_435_973_837,
    runtimeVersion: '3.1', zuseVersion: '412', nextRev: '3.2', connPort: '50210', loomSize: '33',
  },
  {
    name: 'nec', nickname: '', azimuthName: '', shipIcon: '', pierPath: NEC, url: '', accessCode: '',
    status: 'stopped', binaryPath: 'C:\\Users\\pilot\\piers\\urbit.exe', pid: null, loopbackPort: null,
    pierSizeBytes: null, runtimeVersion: '', zuseVersion: '', nextRev: null, connPort: null, loomSize: null,
  },
];

const SCHEDULES = [
  schedule(ZOD, 'pack', { lastRunAt: NOW - DAY, nextRunAt: NOW + 12 * 3600, lastStatus: 'success' }),
  schedule(ZOD, 'meld', { startTime: '01:00', nextRunAt: NOW + 13 * 3600, running: true, lastStatus: 'running' }),
  schedule(ZOD, 'roll', {
    startTime: '02:00', intervalDays: 3, lastRunAt: NOW - 2 * DAY, nextRunAt: NOW + DAY,
    lastStatus: 'error', lastError: 'Pier is locked by another urbit process',
  }),
];

function schedule(pierPath, op, fields) {
  return {
    pierPath, op, intervalDays: 1, enabled: true, startTime: '00:00', lastRunAt: null,
    nextRunAt: null, lastStatus: null, lastError: null, running: false, ...fields,
  };
}

let page = null;
const errors = [];

async function openPage(shared) {
  page = await shared.context().newPage();
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.clock.install({ time: new Date(NOW * 1000) });
  await page.addInitScript(
    ({ ships, schedules }) => {
      // A stand-in sigil: a black tile with a white ring, the renderer's own colours.
      const sigil = (size) =>
        `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 128 128">` +
        '<rect width="128" height="128" fill="black"/><circle cx="64" cy="64" r="40" fill="none" ' +
        'stroke="white" stroke-width="8"/></svg>';
      window.__ZORVEK_MOCK_SETUP__ = (mock) => {
        mock.reply('get_running_ships', ships);
        mock.reply('render_sigil', ({ size }) => sigil(size));
        mock.reply('get_memory_schedules_for_ship', ({ pierPath }) =>
          schedules.filter((s) => s.pierPath === pierPath),
        );
      };
    },
    { ships: SHIPS, schedules: SCHEDULES },
  );
  await injectMock(page);
}

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

const calls = (command) =>
  page.evaluate((c) => window.__ZORVEK_MOCK__.callsOf(c).map((call) => call.args), command);

function noPageErrors() {
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
}

export const steps = [
  {
    name: 'the scheduler view shows the chosen ship as a table in a wide window',
    fn: async ({ page: shared, base }) => {
      await openPage(shared);
      await page.goto(`${base}/`);
      await withoutTransitions(page);
      await useTheme('dark');
      await page.click('.view-button:text("Scheduler")');
      await page.locator('.schedule-badge', { hasText: 'Healthy' }).waitFor();
      eq(await page.locator('table tbody tr').count(), 4, 'table rows');
      eq(
        await page.locator('.schedule-badge').allTextContents(),
        ['Healthy', 'Running', 'Error', 'Not set'],
        'badges',
      );
      eq(
        await page.locator('.scheduler-view select option').allTextContents(),
        [`zod - ${ZOD}`, `nec - ${NEC}`],
        'server choices',
      );
      await page.screenshot({ path: join(RESULTS, 'scheduler-dark.png'), fullPage: true });
      await useTheme('light');
      await page.screenshot({ path: join(RESULTS, 'scheduler-light.png'), fullPage: true });
      noPageErrors();
    },
  },
  {
    name: 'a schedule saved from the scheduler view is sent whole and reported',
    fn: async () => {
      const chop = page.locator('tr[data-op="chop"]');
      await chop.locator('input[type="number"]').fill('2.7');
      await chop.locator('input[type="time"]').fill('04:15');
      await chop.locator('button:text("Save")').click();
      await page.locator('.schedule-status', { hasText: 'Chop schedule saved.' }).waitFor();
      eq(
        await calls('set_memory_schedule'),
        [{ schedule: { pierPath: ZOD, op: 'chop', intervalDays: 2, enabled: true, startTime: '04:15' } }],
        'saved schedule',
      );
      noPageErrors();
    },
  },
  {
    name: 'the scheduler panel turns into cards below 1100 px and follows the chosen server',
    fn: async () => {
      await page.setViewportSize({ width: 1000, height: 900 });
      await page.locator('.schedule-card').nth(3).waitFor();
      eq(await page.locator('table').count(), 0, 'tables');
      await page.selectOption('.scheduler-view select', NEC);
      await page.locator('.schedule-status', { hasText: 'No schedules set for this server.' }).waitFor();
      eq(await page.locator('.schedule-badge').allTextContents(), ['Not set', 'Not set', 'Not set', 'Not set'], 'badges');
      await page.screenshot({ path: join(RESULTS, 'scheduler-cards-light.png'), fullPage: true });
      await page.setViewportSize({ width: 1400, height: 900 });
      noPageErrors();
    },
  },
  {
    name: 'the server information view shows every field of the chosen ship',
    fn: async () => {
      await useTheme('dark');
      await page.click('.view-button:text("Server Information")');
      await page.locator('.server-info-panel').waitFor();
      const cells = await page.$$eval('.info-fields > div', (els) =>
        els.map((el) => [...el.children].map((c) => c.textContent)),
      );
      eq(cells.length, 16, 'cells');
      eq(cells[10], ['Pier size', '3.2 GB'], 'pier size');
      eq(cells[15], ['Loom size', '--loom 33'], 'loom size');
      eq(await page.textContent('.info-status-badge'), 'Running', 'badge');
      eq(
        await page.evaluate(() => window.__ZORVEK_MOCK__.callsOf('conn_get_version').map((c) => c.args)),
        [{ pierPath: ZOD }],
        'version query',
      );
      await page.screenshot({ path: join(RESULTS, 'server-info-dark.png'), fullPage: true });
      await useTheme('light');
      await page.screenshot({ path: join(RESULTS, 'server-info-light.png'), fullPage: true });
      noPageErrors();
    },
  },
  {
    name: 'a runtime update stays with its ship while another is shown',
    fn: async () => {
      await page.click('button:text("Update Runtime")');
      await page.locator('button:text("Updating…")').waitFor();
      await page.selectOption('.server-info-view select', NEC);
      await page.locator('.server-info-panel button:text("Update Runtime")').waitFor();
      await page.locator('.loom-selector').waitFor();
      await page.evaluate((pier) => {
        window.__ZORVEK_MOCK__.emit('runtime-update-done', { pier_path: pier, success: true, error: null });
      }, ZOD);
      await page.selectOption('.server-info-view select', ZOD);
      await page.locator('button:text("Updated ✓")').waitFor();
      await page.click('button:text("Stop")');
      await page.locator('button:text("Click again to stop")').waitFor();
      await page.selectOption('.server-info-view select', NEC);
      await page.click('button:text("Update Runtime")');
      await page.evaluate((pier) => {
        window.__ZORVEK_MOCK__.emit('runtime-update-done', {
          pier_path: pier, success: false, error: 'Failed to download the latest runtime',
        });
      }, NEC);
      await page.locator('text=Failed to download the latest runtime').waitFor();
      await page.screenshot({ path: join(RESULTS, 'server-info-stopped-light.png'), fullPage: true });
      noPageErrors();
    },
  },
  {
    name: "a ship card's maintenance panel lays the operations out as cards",
    fn: async () => {
      await useTheme('dark');
      await page.click('.view-button:text("Servers")');
      await page.locator('.ship-card').first().locator('button:text("Maintenance Scheduler ▼")').click();
      await page.locator('.ship-card .schedule-badge', { hasText: 'Healthy' }).waitFor();
      eq(await page.locator('.ship-card .schedule-card').count(), 4, 'operation cards');
      eq(await page.locator('.ship-card table').count(), 0, 'tables');
      await page.screenshot({ path: join(RESULTS, 'card-schedules-dark.png') });
      noPageErrors();
      await page.close();
    },
  },
];

// The ship card in the browser: running, stopped and booting ships in both themes, the access
// code, the stop arming, the icon picker and the memory operations panel, on a page of its own.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, eq, injectMock, withoutTransitions } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const ICONS = fileURLToPath(new URL('../../icons/node_modules/openmoji/color/svg', import.meta.url));
const NOW = new Date('2025-01-15T12:00:00Z');

const RUNNING = 'C:\\Users\\pilot\\piers\\zod';
const NEEDS_CODE = 'C:\\Users\\pilot\\piers\\marzod';
const STOPPED = 'C:\\Users\\pilot\\piers\\sampel-palnet';
const BOOTING = 'C:\\Users\\pilot\\piers\\comets\\dozzod-marzod';

function record(fields) {
  return {
    name: '', nickname: '', azimuthName: '', shipIcon: '', pierPath: '', url: '', accessCode: '',
    status: 'stopped', binaryPath: 'C:\\Users\\pilot\\piers\\urbit.exe', pid: null,
    loopbackPort: null, pierSizeBytes: null, runtimeVersion: '', zuseVersion: '', nextRev: null,
    connPort: null, loomSize: null, ...fields,
  };
}

const SHIPS = [
  record({
    name: 'zod', nickname: 'Home star', azimuthName: '~zod', pierPath: RUNNING, status: 'running',
    url: 'http://localhost:8080', accessCode: 'lidlut-tabwed-pillex-ridrup', pid: 4812,
    pierSizeBytes: 1_610_612_736, loomSize: '33',
  }),
  record({
    name: 'marzod', azimuthName: '~marzod', shipIcon: '/1F680.svg', pierPath: NEEDS_CODE,
    status: 'running', url: 'http://localhost:8081', pierSizeBytes: 734_003_200,
  }),
  record({
    name: 'sampel-palnet', azimuthName: '~sampel-palnet', pierPath: STOPPED, status: 'stopped',
    accessCode: 'ravpel-holber-fidwex-lagnyt', pierSizeBytes: 0, loomSize: '32',
  }),
  record({ name: 'dozzod-marzod', pierPath: BOOTING, status: 'booting' }),
];

const ICON_LIST = ['23F1', '2604', '2B50', '1F308', '1F320', '1F338', '1F3B8', '1F411', '1F47B', '1F525', '1F603', '1F680', '1F681', '1F984', '1F98A', '1FA93']
  .map((cp) => `/${cp}.svg`);

// A stand-in sigil: the renderer's own output is not needed to see how the card places it.
const SIGIL =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="108" height="108">' +
  '<rect width="128" height="128" fill="#000"/>' +
  '<circle cx="40" cy="40" r="22" fill="none" stroke="#fff" stroke-width="4"/>' +
  '<path d="M72 18h38v38H72z" fill="#fff"/><path d="M18 110 56 72M18 72l38 38" stroke="#fff" stroke-width="4"/>' +
  '<circle cx="91" cy="91" r="19" fill="#fff"/></svg>';

let page = null;
const errors = [];

const card = (pier) => page.locator(`.ship-card[data-pier="${pier.replaceAll('\\', '\\\\')}"]`);
const calls = (command) =>
  page.evaluate((c) => window.__ZORVEK_MOCK__.callsOf(c).map((call) => call.args), command);
const emit = (event, payload) =>
  page.evaluate(([e, p]) => window.__ZORVEK_MOCK__.emit(e, p), [event, payload]);

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

async function shoot(name) {
  // Pictures load on their own time; the screenshot waits for every one that is in the page.
  await page.waitForFunction(() => [...document.images].every((img) => img.complete));
  await page.screenshot({ path: join(RESULTS, `${name}.png`) });
}

function noPageErrors() {
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
}

export const steps = [
  {
    name: 'the ship cards show a running, a stopped and a booting ship',
    fn: async ({ page: shared, base }) => {
      page = await shared.context().newPage();
      page.on('pageerror', (err) => errors.push(String(err)));
      await page.setViewportSize({ width: 1040, height: 1180 });
      await page.clock.install({ time: NOW });
      await page.clock.pauseAt(new Date(NOW.getTime() + 1000));
      // The ship icons are the program's own page files; here they come from the icon package.
      await page.route(/\/[0-9A-F]+\.svg$/, async (route) => {
        const name = new URL(route.request().url()).pathname.slice(1);
        route.fulfill({ contentType: 'image/svg+xml', body: await readFile(join(ICONS, name)) });
      });
      await page.addInitScript(
        ({ ships, icons, sigil }) => {
          window.__ZORVEK_MOCK_SETUP__ = (mock) => {
            mock.reply('get_running_ships', ships);
            mock.reply('list_public_svg_icons', icons);
            mock.reply('render_sigil', sigil);
            mock.reply('refresh_ship_size_command', 1_717_986_918);
            mock.defer('pack_ship');
          };
        },
        { ships: SHIPS, icons: ICON_LIST, sigil: SIGIL },
      );
      await injectMock(page);
      await page.goto(`${base}/`);
      await withoutTransitions(page);
      await page.locator('.ship-card').nth(3).waitFor();

      const texts = await page.$$eval('.ship-card', (cards) =>
        cards.map((c) => [
          c.querySelector('.ship-title').textContent,
          c.querySelector('.ship-status').textContent,
          c.querySelector('.ship-actions').innerText.replace(/\s+/g, ' ').trim(),
          c.querySelector('.ship-footer').innerText.replace(/\s+/g, ' ').trim(),
        ]),
      );
      eq(texts, [
        ['Home star', '● Running', 'Open Landscape → Pier size 1.5 GB Refresh 🔑 Access Code', 'Stop'],
        ['~marzod', '● Running', 'Open Landscape → Pier size 700.0 MB Refresh Get Access Code', 'Stop'],
        [
          '~sampel-palnet', '○ Stopped', 'Not running Pier size 0 B Refresh 🔑 Access Code',
          'Server Memory Size (Loom) 2 GiB (default) 1 GiB 4 GiB 8 GiB 16 GiB Restart',
        ],
        ['dozzod-marzod', '⏳ Booting', 'Waiting for web interface… Pier size -- Refresh 🔑 Access Code', ''],
      ], 'cards');
      const pictures = await page.$$eval('.ship-icon', (boxes) =>
        boxes.map((b) => b.querySelector('img')?.alt ?? b.textContent),
      );
      eq(pictures, ['~zod sigil', '~marzod custom icon', '~sampel-palnet sigil', '🛸'], 'icon boxes');
      const rocket = await card(NEEDS_CODE).locator('.ship-icon img').evaluate((img) => img.naturalWidth);
      check(rocket > 0, 'the rocket icon loads');
      noPageErrors();
    },
  },
  {
    name: 'dark theme: the cards, the access code and an armed stop',
    fn: async () => {
      await useTheme('dark');
      await card(RUNNING).locator('.access-code').click();
      eq(await card(RUNNING).locator('.access-code').textContent(), 'lidlut-tabwed-pillex-ridrup', 'shown code');
      await card(RUNNING).getByRole('button', { name: 'Stop' }).click();
      await page.evaluate(() =>
        window.__ZORVEK_MOCK__.fail('request_access_code', 'Loopback dojo port is not available for this ship yet'),
      );
      await card(NEEDS_CODE).locator('.access-code').click();
      eq(
        await card(NEEDS_CODE).locator('.card-error').textContent(),
        'Loopback dojo port is not available for this ship yet',
        'refused request',
      );
      await card(NEEDS_CODE).getByRole('button', { name: 'Terminal ▼' }).click();
      for (const line of ['[zorvek] Starting urbit for ~marzod…', '~marzod:dojo> ', 'ames: live on 31337', '[zorvek] Ship is running']) {
        await emit('ship-log', { line, pier_path: NEEDS_CODE });
      }
      // The lines reach the terminal on the next frame of the page's clock.
      await page.clock.runFor(20);
      await shoot('cards-dark');
      await page.clock.runFor(3_000);
      eq(await card(RUNNING).locator('.ship-footer').innerText(), 'Stop', 'disarmed after 3 s');
      await page.clock.runFor(12_000);
      eq(await card(RUNNING).locator('.access-code').textContent(), '🔑 Access Code', 'code hidden after 15 s');
      eq(await calls('stop_ship_main'), [], 'no stop');
      noPageErrors();
    },
  },
  {
    name: 'the memory operations panel runs pack and shows its banner until the end event',
    fn: async () => {
      const zod = card(RUNNING);
      await zod.getByRole('button', { name: 'Memory Ops ▼' }).click();
      await zod.locator('.memory-op-row button').first().click();
      eq(await zod.locator('.memory-banner').textContent(), '⟳ Stopping server and running Pack…', 'banner');
      eq(await calls('pack_ship'), [{ pierPath: RUNNING }], 'pack calls');
      await shoot('memory-ops-dark');
      await emit('memory-op-done', { pier_path: NEEDS_CODE, op: 'pack', success: true, error: null });
      eq(await zod.locator('.memory-banner').textContent(), '⟳ Stopping server and running Pack…', 'other pier ignored');
      await emit('memory-op-done', { pier_path: RUNNING, op: 'pack', success: true, error: null });
      eq(await zod.locator('.memory-banner').textContent(), '✓ pack complete - restart requested.', 'done');
      await useTheme('light');
      await shoot('memory-ops-light');
      await page.clock.runFor(2_500);
      eq(await zod.locator('.memory-banner').count(), 0, 'banner gone after 2.5 s');
      await zod.getByRole('button', { name: 'Memory Ops ▲' }).click();
      noPageErrors();
    },
  },
  {
    name: 'light theme: the cards, the needed code and the nickname editor',
    fn: async () => {
      await useTheme('light');
      await page.evaluate(() => window.__ZORVEK_MOCK__.reply('request_access_code', null));
      await card(NEEDS_CODE).locator('.access-code').click();
      eq(await card(NEEDS_CODE).locator('.card-error').count(), 0, 'error cleared');
      eq(await card(NEEDS_CODE).locator('.access-code').textContent(), 'Getting...', 'requesting');
      await card(STOPPED).getByRole('button', { name: '...' }).click();
      await card(STOPPED).getByPlaceholder('Server nickname').fill('Test moon');
      await card(STOPPED).getByRole('button', { name: '8 GiB' }).click();
      await card(RUNNING).getByRole('button', { name: 'Refresh' }).click();
      eq(await card(RUNNING).locator('.pier-size > span').textContent(), 'Pier size 1.6 GB', 'refreshed size');
      await shoot('cards-light');
      await card(STOPPED).getByRole('button', { name: 'Restart' }).click();
      eq(await calls('restart_ship'), [{ pierPath: STOPPED, loomSize: '33' }], 'restart');
      noPageErrors();
    },
  },
  {
    name: 'the icon picker lists the icons and a chosen one shows at once, in both themes',
    fn: async () => {
      const zod = card(RUNNING);
      await zod.getByRole('button', { name: 'Icon', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Choose Server Icon' });
      await dialog.locator('.icon-tile').nth(ICON_LIST.length - 1).waitFor();
      await shoot('icon-picker-light');
      await dialog.getByRole('button', { name: 'Close' }).click();
      await useTheme('dark');
      await zod.getByRole('button', { name: 'Icon', exact: true }).click();
      await shoot('icon-picker-dark');
      eq(await calls('list_public_svg_icons'), [{}], 'the list is loaded once');
      await dialog.getByRole('button', { name: '1F984.svg' }).click();
      eq(await page.locator('.icon-picker').count(), 0, 'picker closed');
      eq(await zod.locator('.ship-icon img').getAttribute('src'), '/1F984.svg', 'chosen icon');
      eq(await calls('set_ship_icon'), [{ pierPath: RUNNING, shipIcon: '/1F984.svg' }], 'stored');
      const cached = await page.evaluate(() => JSON.parse(localStorage.getItem('zorvek-ship-icons')));
      eq(cached[RUNNING], '/1F984.svg', 'cached');
      await zod.getByRole('button', { name: 'Icon', exact: true }).click();
      eq(await dialog.locator('.icon-tile[aria-pressed="true"]').getAttribute('title'), '/1F984.svg', 'marked');
      await shoot('icon-picker-chosen-dark');
      await dialog.getByRole('button', { name: 'Use Urbit Sigil' }).click();
      eq(await zod.locator('.ship-icon img').getAttribute('alt'), '~zod sigil', 'back to the sigil');
      noPageErrors();
      await page.close();
    },
  },
];

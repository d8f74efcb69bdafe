// The terminal follows the output while the person follows it, in the ships list and in the boot
// wizard: a line that arrives while the person has scrolled the area around the box away from it
// moves nothing; one that arrives while the box is in view keeps its last line in view. The
// wizard keeps its head (progress dots, title, ✕) in view on every screen while its body
// scrolls, and no screen ends in a box cut by the dialog's edge. Pictures of the status pills and
// of each wizard screen, in both themes, at the two window sizes people run the page at.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { SIZES, THEMES, check, eq, openOwnPage, record } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const PARENT = 'C:\\Users\\pilot\\Documents\\Urbit ships';
const COMET = `${PARENT}\\my-urbit`;
const PIER = 'D:\\piers\\existing-ship-folder-with-a-long-name';
const KEY_DIR = 'D:\\piers\\ships-booted-from-their-keys\\another-folder-with-a-long-name';

// One ship of each status first, so the first rows show every pill; enough after them that the
// list scrolls well past the first card at both sizes.
const SHIPS = [
  record(0, 'running', { accessCode: 'lidlut-tabwed-pillex-ridrup' }),
  record(1, 'booting'),
  record(2, 'stopped'),
  ...[3, 4, 5, 6, 7, 8, 9].map((i) => record(i, i % 2 ? 'running' : 'stopped')),
];
const ZOD = SHIPS[0].pierPath;

let page = null;
const errors = [];

const emit = (event, payload) => page.evaluate(([e, p]) => window.__ZORVEK_MOCK__.emit(e, p), [event, payload]);
const shot = (name) => page.screenshot({ path: join(RESULTS, `${name}.png`) });

async function openPage(shared, base) {
  page = await openOwnPage(shared, base, {
    setup: ({ ships, parent, keyDir, pier }) => {
      window.__ZORVEK_MOCK_SETUP__ = (mock) => {
        mock.reply('get_running_ships', ships);
        mock.reply('get_platform_info', { os: 'windows', arch: 'x86_64', supported: true });
        mock.reply('plugin:dialog|open', (args) => {
          if (args.title === 'Choose where to store your server') return parent;
          if (args.title === 'Select your existing Urbit pier folder') return pier;
          if (args.title === 'Choose where to store the new pier') return keyDir;
          return args.title === 'Select your .key file' ? 'C:\\Downloads\\~sampel-palnet-1.key' : null;
        });
        mock.defer('download_urbit');
        mock.defer('boot_existing');
        mock.defer('boot_key');
      };
    },
    arg: { ships: SHIPS, parent: PARENT, keyDir: KEY_DIR, pier: PIER },
    errors,
  });
  await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
}

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

// Runs in the page: where the terminal box stands, its last line and the area around it.
function measure({ box: boxSelector, area: areaSelector }) {
  const box = document.querySelector(boxSelector);
  const area = document.querySelector(areaSelector);
  const last = box.lastElementChild;
  const a = area.getBoundingClientRect();
  const view = { top: a.top + area.clientTop, bottom: a.top + area.clientTop + area.clientHeight };
  const b = box.getBoundingClientRect();
  const inner = { top: b.top + box.clientTop, bottom: b.top + box.clientTop + box.clientHeight };
  const l = last.getBoundingClientRect();
  const within = (r, v) => r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5;
  return {
    areaTop: area.scrollTop,
    boxTop: b.top,
    lastText: last.textContent,
    // The last line shows: inside the box, and inside the area around it.
    lastShown: within(l, inner) && within(l, view),
  };
}

// Scrolls an area as the person does and waits until the page has heard the scroll.
async function scrollArea(selector, to) {
  await page.evaluate(
    ([sel, where]) =>
      new Promise((resolve) => {
        const area = document.querySelector(sel);
        const target = where === 'end' ? area.scrollHeight : where === 'box' ? null : where;
        const heard = (e) => {
          if (e.target !== area) return;
          document.removeEventListener('scroll', heard, true);
          resolve();
        };
        document.addEventListener('scroll', heard, true);
        if (target === null) {
          // The box in the middle of the area, wholly in view.
          const box = area.querySelector('.log-view').getBoundingClientRect();
          const view = area.getBoundingClientRect();
          area.scrollTop += box.top + box.height / 2 - (view.top + view.height / 2);
        } else {
          area.scrollTop = target;
        }
      }),
    [selector, to],
  );
}

// Sends a line and waits until the box draws it as its last row.
async function line(pierPath, text, { batched }) {
  await emit('ship-log', { line: text, pier_path: pierPath });
  // The page root hands lines to the cards once a frame of the page's clock.
  if (batched) await page.clock.runFor(100);
  await page.waitForFunction((t) => [...document.querySelectorAll('.log-view')].some((b) => b.lastElementChild?.textContent === t), text);
}

async function followRule({ box, area, pier, batched, away, what }) {
  const where = { box, area };
  let at = await page.evaluate(measure, where);
  check(at.lastShown, `${what}: the last line shows once the box opens (${JSON.stringify(at)})`);

  await scrollArea(area, away);
  const left = await page.evaluate(measure, where);
  await line(pier, `${what}: a line while scrolled away`, { batched });
  at = await page.evaluate(measure, where);
  eq([at.areaTop, at.boxTop], [left.areaTop, left.boxTop], `${what}: where the area and the box stand after a line while scrolled away`);
  check(!at.lastShown, `${what}: the box stayed out of view`);
  await line(pier, `${what}: another one`, { batched });
  at = await page.evaluate(measure, where);
  eq([at.areaTop, at.boxTop], [left.areaTop, left.boxTop], `${what}: where they stand after another line`);

  await scrollArea(area, 'box');
  const back = await page.evaluate(measure, where);
  for (let i = 0; i < 3; i++) {
    await line(pier, `${what}: line ${i} with the box in view`, { batched });
    at = await page.evaluate(measure, where);
    check(at.lastShown, `${what}: line ${i} shows while the box is in view (${JSON.stringify(at)})`);
    eq(at.areaTop, back.areaTop, `${what}: the area stays where the person left it`);
  }
}

// Runs in the page: the wizard's head is in view and what a click there reaches; the body's
// last box, when it is the terminal, is not cut by the dialog's edge.
function wizardHead() {
  const problems = [];
  const dialog = document.querySelector('.modal-content').getBoundingClientRect();
  const parts = [...document.querySelectorAll('.wizard-head h2, .wizard-head .progress-dot, .modal-close')];
  if (!parts.some((p) => p.matches('h2'))) problems.push('no title');
  for (const part of parts) {
    const r = part.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    const inside = r.top >= dialog.top && r.bottom <= dialog.bottom && r.left >= dialog.left && r.right <= dialog.right;
    if (!inside || (hit !== part && !part.contains(hit))) {
      problems.push(`${part.className || part.tagName} at ${Math.round(x)},${Math.round(y)} is not in view`);
    }
  }
  return problems;
}

function cutTerminal() {
  const body = document.querySelector('.wizard-body');
  const log = body.querySelector('.log-view');
  if (!log) return null;
  const view = body.getBoundingClientRect();
  const r = log.getBoundingClientRect();
  return r.top < view.bottom - 0.5 && r.bottom > view.bottom + 0.5
    ? `the terminal runs from ${Math.round(r.top)} to ${Math.round(r.bottom)} past the dialog's foot at ${Math.round(view.bottom)}`
    : null;
}

// The head shows at both ends of the body's scroll; the terminal, if any, shows whole where the
// screen stands. The body goes back there for the picture.
async function checkScreen(name) {
  const stood = await page.evaluate(() => document.querySelector('.wizard-body').scrollTop);
  const cut = await page.evaluate(cutTerminal);
  check(cut === null, `${name}: ${cut}`);
  for (const end of [0, 'end']) {
    await page.evaluate((to) => {
      const body = document.querySelector('.wizard-body');
      body.scrollTop = to === 'end' ? body.scrollHeight : to;
    }, end);
    const problems = await page.evaluate(wizardHead);
    check(problems.length === 0, `${name}, body scrolled to ${end}: ${problems.join('; ')}`);
  }
  await page.evaluate((to) => { document.querySelector('.wizard-body').scrollTop = to; }, stood);
}

const wizardText = (text) => page.locator('.boot-wizard', { hasText: text }).waitFor();

async function wizardScreens(size, theme) {
  const tag = `${size.width}-${theme}`;
  const screen = async (name, wait) => {
    await wait();
    await checkScreen(`${tag} ${name}`);
    await shot(`follow-wizard-${tag}-${name}`);
  };
  await page.click('.boot-button');
  await screen('1-welcome', () => wizardText('Detected:'));
  await page.click('.boot-wizard >> text=🌑 Boot New Free Comet');
  await page.click('.boot-wizard >> text=Browse');
  await screen('2-setup', () => page.locator(`.boot-wizard input[value="${PARENT.replaceAll('\\', '\\\\')}"]`).waitFor());
  await page.click('.boot-wizard >> text=Next →');
  await screen('3-download', () => wizardText('Download Runtime'));
  await page.click('.boot-wizard >> text=Download Runtime');
  await emit('download-progress', { percent: 42, downloaded: 42, total: 100 });
  await screen('4-downloading', () => wizardText('42% downloaded'));
  await page.evaluate(() => {
    const [call] = window.__ZORVEK_MOCK__.pendingCalls('download_urbit');
    call.resolve(`${call.args.destDir}\\urbit.exe`);
  });
  await screen('5-boot', () => wizardText('Ready to boot'));
  await page.click('.boot-wizard >> text=Boot Server 🚀');
  for (let i = 0; i < 40; i++) await emit('ship-log', { line: `boot: step ${i} of mining a comet`, pier_path: COMET });
  await screen('6-booting', () => wizardText('boot: step 39'));
  await emit('ship-ready', { pier_path: COMET, url: 'http://localhost:8080' });
  await emit('ship-code', { pier_path: COMET, code: 'lidlut-tabwed-pillex-ridrup' });
  await emit('ship-log', { line: '[zorvek] Ship is running', pier_path: COMET });
  await screen('7-live', () => wizardText('lidlut-tabwed-pillex-ridrup'));
  await page.click('.modal-close');

  await page.click('.boot-button');
  await page.click('.boot-wizard >> text=🔑 Boot Server from Key File');
  await page.click('.boot-wizard input[placeholder="Select your .key file…"]');
  await page.click('.boot-wizard input[placeholder="Choose a directory…"]');
  await screen('8-key', () => wizardText('Pier will be created at:'));
  // The preview breaks only where a separator stands: every folder name keeps to one line.
  const parts = await page.$$eval('.boot-wizard .path-part', (els) => els.map((e) => [e.textContent, e.getClientRects().length]));
  eq(parts.filter(([, lines]) => lines !== 1), [], `${tag}: preview parts drawn on more than one line`);
  eq(parts.map(([text]) => text).join(''), `${KEY_DIR}/sampel-palnet`, `${tag}: preview`);
  await page.click('.boot-wizard >> text=Boot Server 🖥️');
  for (let i = 0; i < 40; i++) await emit('ship-log', { line: `boot: key step ${i}`, pier_path: `${KEY_DIR}\\sampel-palnet` });
  await screen('9-key-booting', () => wizardText('boot: key step 39'));
  await page.click('.modal-close');
}

export const steps = [
  {
    name: 'a line moves nothing while the ships list is scrolled away from its terminal, and shows while the box is in view',
    fn: async ({ page: shared, base }) => {
      await openPage(shared, base);
      for (const size of SIZES) {
        await page.setViewportSize(size);
        await page.evaluate(() => { document.querySelector('.ships-grid').scrollTop = 0; });
        const toggle = `.ship-card[data-pier="${ZOD.replaceAll('\\', '\\\\')}"] .panel-toggle-terminal`;
        await page.click(toggle);
        for (let i = 0; i < 40; i++) await emit('ship-log', { line: `~zod:dojo> line ${i}`, pier_path: ZOD });
        await page.clock.runFor(100);
        await page.waitForFunction(() => document.querySelector('.log-view')?.lastElementChild?.textContent === '~zod:dojo> line 39');
        await followRule({ box: '.log-view', area: '.ships-grid', pier: ZOD, batched: true, away: 'end', what: `${size.width}×${size.height} list` });
        await page.click(toggle);
      }
      check(errors.length === 0, `page errors: ${errors.join('; ')}`);
    },
  },
  {
    name: 'the same in the wizard: a line moves nothing while its body is scrolled away, and shows while the box is in view',
    fn: async () => {
      // At 800×600 the screen of a booting pier is taller than the dialog, so its body scrolls.
      await page.setViewportSize(SIZES[0]);
      await page.click('.boot-button');
      await page.click('.boot-wizard >> text=📂 Boot Existing Server');
      await page.click('.boot-wizard input[placeholder="Select your pier folder…"]');
      await page.click('.boot-wizard >> text=Boot Server 🖥️');
      for (let i = 0; i < 40; i++) await emit('ship-log', { line: `boot: line ${i}`, pier_path: PIER });
      await wizardText('boot: line 39');
      const scrolled = await page.evaluate(() => document.querySelector('.wizard-body').scrollTop);
      check(scrolled > 0, 'the body scrolled to bring the new terminal into view');
      await followRule({ box: '.wizard-body .log-view', area: '.wizard-body', pier: PIER, batched: false, away: 0, what: 'wizard' });
      const head = await page.evaluate(wizardHead);
      check(head.length === 0, `the wizard's head: ${head.join('; ')}`);
      await page.click('.modal-close');
      check(errors.length === 0, `page errors: ${errors.join('; ')}`);
    },
  },
  {
    name: 'the status pills and every wizard screen in both themes at 800×600 and 1400×900, the head always in view',
    fn: async () => {
      for (const size of SIZES) {
        await page.setViewportSize(size);
        for (const theme of THEMES) {
          await useTheme(theme);
          await page.evaluate(() => { document.querySelector('.ships-grid').scrollTop = 0; });
          await shot(`follow-pills-${size.width}-${theme}`);
          if (size.width < 1000) {
            // One card a row: the stopped ship's comes further down.
            await page.evaluate(() => { document.querySelector('.ships-grid').scrollTop = 420; });
            await shot(`follow-pills-${size.width}-${theme}-stopped`);
          }
          await wizardScreens(size, theme);
        }
      }
      check(errors.length === 0, `page errors: ${errors.join('; ')}`);
      await page.close();
      page = null;
    },
  },
];

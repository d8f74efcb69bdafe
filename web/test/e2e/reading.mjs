// The person reads their terminals as they choose while twelve ships run and three print long
// lines fifty times a second, at 800×600 and 1280×800 in both themes, with real wheel turns, keys,
// clicks and resizes: a followed terminal shows its newest line through a resize that wraps its
// lines anew; the keyboard reads a busy terminal and never moves the list; a terminal being read
// holds its lines at any rate of output, the box no larger than the buffer, and the jump control
// brings it back; the list comes back at the card the person left, through a resize too; and an
// armed button or a panel toggle stays under the pointer for the second click. Pictures of each.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { THEMES, check, eq, openRealTimePage, record, settled as settledOn, stillForTenFrames as stillOn } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const SIZES = [
  { width: 800, height: 600 },
  { width: 1280, height: 800 },
];
// Where each size is resized to: narrower for the wide window, maximized for the small one.
const RESIZED = {
  800: { width: 1280, height: 800 },
  1280: { width: 1000, height: 800 },
};

const SHIPS = [
  record(0, 'running', { accessCode: 'lidlut-tabwed-pillex-ridrup', pid: 4812 }),
  record(1, 'stopped'),
  record(2, 'stopped'),
  record(3, 'running'),
  record(4, 'stopped'),
  record(5, 'running'),
  record(6, 'stopped'),
  record(7, 'running'),
  ...[8, 9, 10, 11].map((i) => record(i, i % 2 ? 'running' : 'stopped')),
];
// The three ships that print.
const PRINTERS = [3, 5, 7];
const LINES_PER_SECOND = 50;

let page = null;
const errors = [];

const cardOf = (i) => `.ship-card[data-pier="${SHIPS[i].pierPath.replaceAll('\\', '\\\\')}"]`;
const boxOf = (i) => `${cardOf(i)} .log-view`;
const shot = (name) => page.screenshot({ path: join(RESULTS, `${name}.png`) });

async function openPage(realTime, base, size) {
  page = await openRealTimePage(realTime, base, {
    setup: ({ ships }) => {
      window.__ZORVEK_MOCK_SETUP__ = (m) => {
        m.reply('get_running_ships', ships);
        m.reply('render_sigil', ({ size }) =>
          `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 128 128">` +
          '<rect width="128" height="128" fill="black"/><circle cx="64" cy="64" r="40" fill="none" ' +
          'stroke="white" stroke-width="8"/></svg>');
      };
    },
    arg: { ships: SHIPS },
    errors,
  });
  await page.setViewportSize(size);
  await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
  // Each printing ship's terminal is full already; then a numbered line every 20 ms, of lengths
  // from a card's width to three times it, so any change of width wraps them anew.
  // window.__burst prints many at once.
  await page.evaluate(
    ({ piers, perSecond }) => {
      const count = new Map(piers.map((p) => [p, 0]));
      const emit = (pier) => {
        const n = count.get(pier) + 1;
        count.set(pier, n);
        window.__ZORVEK_MOCK__.emit('ship-log', {
          line: `~wes:dojo> line ${n} of a ship that prints all the time ${'='.repeat((n * 37) % 160)}`,
          pier_path: pier,
        });
      };
      window.__burst = (pier, n) => {
        for (let i = 0; i < n; i++) emit(pier);
      };
      for (const pier of piers) window.__burst(pier, 300);
      window.__printers = piers.map((pier) => setInterval(() => emit(pier), 1000 / perSecond));
    },
    { piers: PRINTERS.map((i) => SHIPS[i].pierPath), perSecond: LINES_PER_SECOND },
  );
}

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

// Runs in the page: where a terminal box stands and what it shows.
function boxState(selector) {
  const box = document.querySelector(selector);
  if (!box) return null;
  const b = box.getBoundingClientRect();
  const inner = { top: b.top + box.clientTop, bottom: b.top + box.clientTop + box.clientHeight };
  const rows = [...box.children];
  const last = rows[rows.length - 1];
  const l = last.getBoundingClientRect();
  const top = rows.find((r) => r.getBoundingClientRect().bottom > inner.top + 0.5);
  const number = (row) => Number(/line (\d+)/.exec(row?.textContent ?? '')?.[1] ?? -1);
  return {
    rows: rows.length,
    atEnd: box.scrollHeight - box.clientHeight - box.scrollTop <= 1.5,
    lastNumber: number(last),
    lastShown: l.top >= inner.top - 0.5 && l.bottom <= inner.bottom + 0.5,
    topNumber: number(top),
    topOffset: top ? Math.round(top.getBoundingClientRect().top - inner.top) : null,
    jump: box.parentElement.querySelector('.log-jump')?.textContent ?? null,
    focused: document.activeElement === box,
    listTop: document.querySelector('main').scrollTop,
  };
}

const state = (i) => page.evaluate(boxState, boxOf(i));

// Waits until the box has drawn `count` more lines than it had.
async function moreLines(i, count) {
  const from = (await state(i)).lastNumber;
  await page.waitForFunction(
    ({ sel, n }) => Number(/line (\d+)/.exec(document.querySelector(sel)?.lastElementChild?.textContent ?? '')?.[1] ?? -1) >= n,
    { sel: boxOf(i), n: from + count },
  );
}

// Waits until a box being read says that `count` lines or more have arrived meanwhile.
async function arrived(i, count) {
  await page.waitForFunction(
    ({ sel, n }) => {
      const jump = document.querySelector(sel)?.parentElement.querySelector('.log-jump');
      return Number((jump?.textContent ?? '').replace(/\D/g, '') || 0) >= n;
    },
    { sel: boxOf(i), n: count },
  );
}

// The page these steps drive, bound in.
const stillForTenFrames = (read, arg) => stillOn(page, read, arg);
const settled = (selector) => settledOn(page, selector);

async function openTerminal(i) {
  await page.locator(`${cardOf(i)} .panel-toggle-terminal`).scrollIntoViewIfNeeded();
  await page.locator(`${cardOf(i)} .panel-toggle-terminal`).click();
  await page.locator(boxOf(i)).waitFor();
}

// A real click at the middle of an element, which must be what a click there reaches.
async function centre(selector) {
  const r = await page.locator(selector).boundingBox();
  check(r !== null, `${selector} is not shown`);
  return { x: r.x + r.width / 2, y: r.y + r.height / 2, r };
}

async function reaches(selector, x, y) {
  return page.evaluate(
    ([sel, px, py]) => {
      const el = document.querySelector(sel);
      const at = document.elementFromPoint(px, py);
      return !!el && (at === el || el.contains(at));
    },
    [selector, x, y],
  );
}

function noPageErrors() {
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
}

export const steps = [
  {
    name: 'followed terminals show their newest line through a resize that wraps their lines anew',
    fn: async ({ realTime, base }) => {
      for (const size of SIZES) {
        for (const theme of THEMES) {
          await openPage(realTime, base, size);
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          for (const i of PRINTERS) await openTerminal(i);
          await page.evaluate(() => { document.querySelector('main').scrollTop = 0; });
          for (const i of PRINTERS) await moreLines(i, 5);
          const rowsBefore = await page.evaluate((sel) => document.querySelector(sel).scrollHeight, boxOf(PRINTERS[0]));
          await page.setViewportSize(RESIZED[size.width]);
          for (const i of PRINTERS) await moreLines(i, 10);
          const rowsAfter = await page.evaluate((sel) => document.querySelector(sel).scrollHeight, boxOf(PRINTERS[0]));
          check(rowsAfter !== rowsBefore, `${tag}: the resize wrapped the lines anew (${rowsBefore} px of lines both times)`);
          // Several samples, each a few lines later: the newest line shows in every one.
          for (let sample = 0; sample < 5; sample++) {
            for (const i of PRINTERS) {
              await moreLines(i, 2);
              const at = await state(i);
              check(at.atEnd && at.lastShown && at.jump === null, `${tag}: sample ${sample}, terminal ${i} follows (${JSON.stringify(at)})`);
            }
          }
          await page.locator(boxOf(PRINTERS[0])).scrollIntoViewIfNeeded();
          await moreLines(PRINTERS[0], 3);
          await shot(`reading-resized-${size.width}-${theme}`);
          await page.close();
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'the keyboard reads a busy terminal: clicked into, its keys move it and never the list, and End lands on the newest line',
    fn: async ({ realTime, base }) => {
      const i = PRINTERS[0];
      for (const size of SIZES) {
        await openPage(realTime, base, size);
        for (const theme of THEMES) {
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          await openTerminal(i);
          await page.locator(boxOf(i)).scrollIntoViewIfNeeded();
          await settled('main');
          // In the Tab order, right after the card's panel toggles.
          await page.locator(`${cardOf(i)} .panel-toggle-memoryScheduler`).focus();
          await page.keyboard.press('Tab');
          eq((await state(i)).focused, true, `${tag}: Tab from the last toggle reaches the terminal`);
          await page.locator('.theme-toggle').focus();
          // A click on a line gives it the focus.
          const { x, y } = await centre(boxOf(i));
          await page.mouse.click(x, y);
          eq((await state(i)).focused, true, `${tag}: a click on a line focuses the terminal`);
          const listTop = (await state(i)).listTop;

          for (const key of ['PageUp', 'ArrowUp', 'Home']) {
            await page.keyboard.press(key);
            const read = await state(i);
            check(!read.atEnd && read.jump !== null, `${tag}: ${key} takes the box off its end (${JSON.stringify(read)})`);
            const from = Number(read.jump.replace(/\D/g, '') || 0);
            await arrived(i, from + 10);
            const later = await state(i);
            eq([later.topNumber, later.topOffset, later.listTop], [read.topNumber, read.topOffset, listTop], `${tag}: after ${key}, the line read, where it stands and the list`);
            check(later.rows <= 301, `${tag}: the box holds ${later.rows} rows`);
          }
          await shot(`reading-keys-${size.width}-${theme}`);
          for (const key of ['End', 'PageDown']) {
            await page.keyboard.press(key);
            await moreLines(i, 5);
            const back = await state(i);
            check(back.atEnd && back.lastShown && back.jump === null, `${tag}: after ${key} the box follows (${JSON.stringify(back)})`);
            eq(back.listTop, listTop, `${tag}: ${key} leaves the list where it was`);
          }
          await page.locator(`${cardOf(i)} .panel-toggle-terminal`).click();
        }
        await page.close();
      }
      noPageErrors();
    },
  },
  {
    name: 'a terminal being read holds its lines at fifty lines a second, in a flood and in bursts larger than its buffer, and the jump control brings the newest back',
    fn: async ({ realTime, base }) => {
      const i = PRINTERS[1];
      for (const size of SIZES) {
        await openPage(realTime, base, size);
        for (const theme of THEMES) {
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          await openTerminal(i);
          await page.locator(boxOf(i)).scrollIntoViewIfNeeded();
          await settled('main');
          const { x, y } = await centre(boxOf(i));
          await page.mouse.move(x, y);
          await page.mouse.wheel(0, -300);
          const read = await stillForTenFrames((sel) => {
            const box = document.querySelector(sel);
            const top = box.getBoundingClientRect().top + box.clientTop;
            const row = [...box.children].find((r) => r.getBoundingClientRect().bottom > top + 0.5);
            return [row?.textContent, Math.round(row.getBoundingClientRect().top - top), box.scrollTop];
          }, boxOf(i));
          const held = await state(i);
          check(!held.atEnd && held.jump !== null, `${tag}: the wheel took the box off its end (${JSON.stringify(held)})`);
          await arrived(i, 25);
          // A flood: a thousand lines a second for a while, then bursts of 400 lines at once.
          await page.evaluate((pier) => {
            window.__flood = setInterval(() => window.__burst(pier, 16), 16);
          }, SHIPS[i].pierPath);
          await arrived(i, 1_000);
          await page.evaluate((pier) => {
            clearInterval(window.__flood);
            window.__burst(pier, 400);
          }, SHIPS[i].pierPath);
          await arrived(i, 1_400);
          await page.evaluate((pier) => window.__burst(pier, 400), SHIPS[i].pierPath);
          await arrived(i, 1_800);
          const later = await page.evaluate((sel) => {
            const box = document.querySelector(sel);
            const top = box.getBoundingClientRect().top + box.clientTop;
            const row = [...box.children].find((r) => r.getBoundingClientRect().bottom > top + 0.5);
            return [row?.textContent, Math.round(row.getBoundingClientRect().top - top), box.scrollTop];
          }, boxOf(i));
          eq(later, read, `${tag}: the line read, where it stands and the box's offset`);
          const now = await state(i);
          check(now.rows <= 301, `${tag}: the box holds ${now.rows} rows`);
          check(/^[\d,]+ new lines ↓$/.test(now.jump), `${tag}: the jump control says how many arrived (${now.jump})`);
          await shot(`reading-held-${size.width}-${theme}`);
          const jump = `${cardOf(i)} .log-jump`;
          const at = await centre(jump);
          check(await reaches(jump, at.x, at.y), `${tag}: the jump control is what a click there reaches`);
          await page.mouse.click(at.x, at.y);
          await moreLines(i, 5);
          const back = await state(i);
          check(back.atEnd && back.lastShown && back.jump === null, `${tag}: the jump control brings the newest line (${JSON.stringify(back)})`);
          await page.locator(`${cardOf(i)} .panel-toggle-terminal`).click();
        }
        await page.close();
      }
      noPageErrors();
    },
  },
  {
    name: 'the list comes back at the card the person left, with terminals and a panel open above it, and keeps it through a resize',
    fn: async ({ realTime, base }) => {
      const read = 6;
      for (const size of SIZES) {
        for (const theme of THEMES) {
          await openPage(realTime, base, size);
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          await openTerminal(3);
          await openTerminal(5);
          await page.locator(`${cardOf(4)} .panel-toggle-memoryManager`).scrollIntoViewIfNeeded();
          await page.locator(`${cardOf(4)} .panel-toggle-memoryManager`).click();
          await page.locator(`${cardOf(4)} .memory-ops-panel`).waitFor();
          // The person scrolls the 7th card's top 30 px above the view's top.
          const offsetOf = (sel) =>
            page.evaluate((s) => {
              const list = document.querySelector('main');
              const top = list.getBoundingClientRect().top + list.clientTop;
              return Math.round(top - document.querySelector(s).getBoundingClientRect().top);
            }, sel);
          // Over the list's left margin, where nothing but the list scrolls.
          const list = await page.locator('main').boundingBox();
          await page.mouse.move(list.x + 6, list.y + list.height / 2);
          for (let turn = 0; turn < 10 && Math.abs((await offsetOf(cardOf(read))) - 30) > 40; turn++) {
            await page.mouse.wheel(0, 30 - (await offsetOf(cardOf(read))));
            await settled('main');
          }
          const left = await offsetOf(cardOf(read));
          check(Math.abs(left - 30) <= 60, `${tag}: the wheel brought the card near the top (${left})`);
          await page.getByRole('button', { name: 'Scheduler', exact: true }).click();
          await page.locator('.view-heading').waitFor();
          await page.getByRole('button', { name: 'Servers', exact: true }).click();
          await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
          eq(await offsetOf(cardOf(read)), left, `${tag}: the card read and how far into it, back on Servers`);
          await shot(`reading-back-${size.width}-${theme}`);
          await page.setViewportSize(RESIZED[size.width]);
          await settled('main');
          eq(await offsetOf(cardOf(read)), left, `${tag}: the card read, after a resize`);
          await page.close();
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'an armed button and a panel toggle stay under the pointer, and a second click where the first was confirms or closes',
    fn: async ({ realTime, base }) => {
      for (const size of SIZES) {
        await openPage(realTime, base, size);
        for (const theme of THEMES) {
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          // Two clicks in one place; the button must be under the pointer for both.
          const twice = async (selector, what) => {
            await page.locator(selector).first().scrollIntoViewIfNeeded();
            const first = await centre(selector);
            await page.mouse.click(first.x, first.y);
            const then = await centre(selector);
            eq([then.r.x, then.r.y, then.r.width, then.r.height], [first.r.x, first.r.y, first.r.width, first.r.height], `${tag}: ${what} keeps its place`);
            check(await reaches(selector, first.x, first.y), `${tag}: ${what} is still under the pointer`);
            return first;
          };
          // A card's panel toggles: each opens, and closes again by a second click in place.
          for (const panel of ['terminal', 'memoryManager', 'memoryScheduler']) {
            const toggle = `${cardOf(2)} .panel-toggle-${panel}`;
            const at = await twice(toggle, `the ${panel} toggle`);
            eq(await page.getAttribute(toggle, 'aria-expanded'), 'true', `${tag}: the ${panel} panel opened`);
            await page.mouse.click(at.x, at.y);
            eq(await page.getAttribute(toggle, 'aria-expanded'), 'false', `${tag}: the ${panel} panel closed by a second click in place`);
          }
          // The card's stop, armed and confirmed in place.
          await page.evaluate(() => window.__ZORVEK_MOCK__.reply('stop_ship_main', null));
          const stops = await page.evaluate(() => window.__ZORVEK_MOCK__.count('stop_ship_main'));
          const stop = `${cardOf(0)} .stop-button`;
          const at = await twice(stop, 'the card\'s armed stop');
          await page.mouse.click(at.x, at.y);
          eq(await page.evaluate(() => window.__ZORVEK_MOCK__.count('stop_ship_main')), stops + 1, `${tag}: the second click in place stops`);

          // Server Information of a stopped ship without an access code: remove and delete.
          await page.getByRole('button', { name: 'Server Information', exact: true }).click();
          await page.selectOption('.server-info-view select', SHIPS[2].pierPath);
          await page.locator('.server-info-panel .info-pier-path', { hasText: SHIPS[2].pierPath }).waitFor();
          await page.evaluate(() => window.__ZORVEK_MOCK__.reply('delete_ship', null).reply('remove_ship', null));
          const del = '.server-info-panel button[title="Delete the pier from disk"]';
          const deletes = await page.evaluate(() => window.__ZORVEK_MOCK__.count('delete_ship'));
          const d = await twice(del, 'the armed delete');
          eq(await page.textContent(del), 'Click again to delete', `${tag}: the delete is armed`);
          await shot(`reading-armed-delete-${size.width}-${theme}`);
          await page.mouse.click(d.x, d.y);
          eq(await page.evaluate(() => window.__ZORVEK_MOCK__.count('delete_ship')), deletes + 1, `${tag}: the second click in place deletes`);
          const remove = '.server-info-panel button[title="Remove from Zorvek without deleting the pier"]';
          await twice(remove, 'the armed remove');
          eq(await page.textContent(remove), 'Click again to remove', `${tag}: the remove is armed`);
          // Left alone, it disarms by itself.
          await page.locator(remove, { hasText: 'Remove from Zorvek' }).waitFor();
          // The running ship's stop in the panel.
          await page.selectOption('.server-info-view select', SHIPS[0].pierPath);
          await page.locator('.server-info-panel .info-pier-path', { hasText: SHIPS[0].pierPath }).waitFor();
          const infoStops = await page.evaluate(() => window.__ZORVEK_MOCK__.count('stop_ship_main'));
          const s = await twice('.server-info-panel .info-stop-button', 'the panel\'s armed stop');
          await page.mouse.click(s.x, s.y);
          eq(await page.evaluate(() => window.__ZORVEK_MOCK__.count('stop_ship_main')), infoStops + 1, `${tag}: the panel's second click in place stops`);
          await page.getByRole('button', { name: 'Servers', exact: true }).click();
          await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
        }
        await page.close();
      }
      page = null;
      noPageErrors();
    },
  },
];

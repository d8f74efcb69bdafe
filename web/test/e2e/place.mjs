// The page keeps the person's place while a ship prints fifty lines a second, with twelve ships,
// real wheel turns and clicks, at 800×600 and 1280×800 and in both themes: a panel or a box that
// opens above a followed terminal leaves the list where it was; each view keeps a scroll place of
// its own; a terminal scrolled up stays on the line read while lines arrive and follows again once
// its end is brought back; a refused stop, restart or delete says so where it was pressed; and a
// long name stays inside the server information head. Pictures of each, in both themes.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { THEMES, check, eq, openRealTimePage, record, settled as settledOn, stillForTenFrames as stillOn } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
// The sizes the person's place was lost at.
const PLACE_SIZES = [
  { width: 800, height: 600 },
  { width: 1280, height: 800 },
];
const LONG_NAME = 'é'.repeat(80);

const SHIPS = [
  record(0, 'running', { accessCode: 'lidlut-tabwed-pillex-ridrup', pid: 4812 }),
  record(1, 'stopped', { nickname: LONG_NAME }),
  record(2, 'stopped'),
  // The ship that prints; it has no access code yet.
  record(3, 'running'),
  record(4, 'stopped'),
  ...[5, 6, 7, 8, 9, 10, 11].map((i) => record(i, i % 2 ? 'running' : 'stopped')),
];
const PRINTER = SHIPS[3].pierPath;
const LINES_PER_SECOND = 50;

let page = null;
const errors = [];
const consoleErrors = [];

const cardOf = (i) => `.ship-card[data-pier="${SHIPS[i].pierPath.replaceAll('\\', '\\\\')}"]`;
const PRINTER_CARD = cardOf(3);
const shot = (name) => page.screenshot({ path: join(RESULTS, `${name}.png`) });
const mock = (fn, arg) => page.evaluate(fn, arg);

async function openPage(realTime, base) {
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
  page.on('console', (msg) => {
    if (msg.type() === 'error') consoleErrors.push(msg.text());
  });
  await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
  // The ship prints as a ship does: its terminal already full, then a numbered line every 20 ms.
  await page.evaluate(
    ({ pier, perSecond }) => {
      const emit = (n) =>
        window.__ZORVEK_MOCK__.emit('ship-log', { line: `~wes:dojo> line ${n} of a ship that prints all the time`, pier_path: pier });
      let n = 0;
      while (n < 300) emit(++n);
      window.__printer = setInterval(() => emit(++n), 1000 / perSecond);
    },
    { pier: PRINTER, perSecond: LINES_PER_SECOND },
  );
}

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

async function showView(name) {
  await page.getByRole('button', { name, exact: true }).click();
  if (name === 'Servers') {
    await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, SHIPS.length);
  }
}

// Runs in the page: where the list, the printing terminal and a chosen element stand.
function where({ card, target }) {
  const list = document.querySelector('main');
  const box = document.querySelector(`${card} .log-view`);
  const view = list.getBoundingClientRect();
  const out = {
    listTop: list.scrollTop,
    room: list.scrollHeight - list.clientHeight,
    viewTop: view.top,
    viewBottom: view.bottom,
  };
  if (box) {
    const b = box.getBoundingClientRect();
    const inner = { top: b.top + box.clientTop, bottom: b.top + box.clientTop + box.clientHeight };
    const rows = [...box.children];
    const last = rows[rows.length - 1];
    const l = last.getBoundingClientRect();
    const top = rows.find((r) => r.getBoundingClientRect().bottom > inner.top + 0.5);
    Object.assign(out, {
      boxTop: box.scrollTop,
      boxBottom: b.bottom,
      endInView: b.bottom >= view.top - 0.5 && b.bottom <= view.bottom + 0.5,
      atEnd: box.scrollHeight - box.clientHeight - box.scrollTop <= 1.5,
      lastNumber: Number(/line (\d+)/.exec(last.textContent)?.[1] ?? -1),
      lastShown: l.top >= inner.top - 0.5 && l.bottom <= inner.bottom + 0.5 && l.top >= view.top - 0.5 && l.bottom <= view.bottom + 0.5,
      topRow: top?.textContent,
      topOffset: top ? top.getBoundingClientRect().top - inner.top : null,
    });
  }
  if (target) {
    const el = document.querySelector(target);
    const r = el?.getBoundingClientRect();
    out.target = r ? { top: r.top, bottom: r.bottom } : null;
  }
  return out;
}

const measure = (target) => page.evaluate(where, { card: PRINTER_CARD, target });

// Waits until the terminal has drawn `count` more lines than it had.
async function moreLines(count) {
  const from = (await measure()).lastNumber;
  await page.waitForFunction(
    ({ card, n }) => {
      const last = document.querySelector(`${card} .log-view`)?.lastElementChild;
      return Number(/line (\d+)/.exec(last?.textContent ?? '')?.[1] ?? -1) >= n;
    },
    { card: PRINTER_CARD, n: from + count },
  );
}

// Waits until the printing terminal, held while the person reads, says `count` lines or more
// have arrived since.
async function arrivedWhileRead(count) {
  await page.waitForFunction(
    ({ card, n }) => Number((document.querySelector(`${card} .log-jump`)?.textContent ?? '').replace(/\D/g, '') || 0) >= n,
    { card: PRINTER_CARD, n: count },
  );
}

// The page these steps drive, bound in.
const stillForTenFrames = (read, arg) => stillOn(page, read, arg);
const settled = (selector) => settledOn(page, selector);

// The topmost line in the printing terminal once it has stood still: the wheel turn over it has
// come to its end. (The box's scroll offset moves on as old lines drop off above the line read.)
const readingStill = () =>
  stillForTenFrames((card) => {
    const box = document.querySelector(`${card} .log-view`);
    const top = box.getBoundingClientRect().top + box.clientTop;
    const row = [...box.children].find((r) => r.getBoundingClientRect().bottom > top + 0.5);
    return [row?.textContent, Math.round((row?.getBoundingClientRect().top ?? 0) - top)];
  }, PRINTER_CARD);

// Turns the wheel over the list's left margin, where nothing but the list scrolls, until `done`
// holds for where things stand.
async function wheelList(dy, done) {
  const box = await page.locator('main').boundingBox();
  await page.mouse.move(box.x + 6, box.y + box.height / 2);
  for (let turn = 0; turn < 60; turn++) {
    if (done(await measure())) return;
    await page.mouse.wheel(0, dy);
    await settled('main');
  }
  check(done(await measure()), `the list never reached the place wanted: ${JSON.stringify(await measure())}`);
}

// A real click at the middle of an element in view; it must be what a click there reaches.
async function press(selector) {
  const r = await page.locator(selector).boundingBox();
  check(r !== null, `${selector} is not shown`);
  const hit = await page.evaluate(
    ([sel, x, y]) => {
      const el = document.querySelector(sel);
      const at = document.elementFromPoint(x, y);
      return at === el || el.contains(at);
    },
    [selector, r.x + r.width / 2, r.y + r.height / 2],
  );
  check(hit, `${selector} is covered or out of view at ${r.x + r.width / 2},${r.y + r.height / 2}`);
  await page.mouse.click(r.x + r.width / 2, r.y + r.height / 2);
}

async function closePanels() {
  await page.evaluate(() => {
    for (const toggle of document.querySelectorAll('.panel-toggle.is-open')) toggle.click();
  });
}

// The printing terminal open in the 4th card, its end brought into view with the wheel.
async function followPrinter() {
  await page.evaluate(() => { document.querySelector('main').scrollTop = 0; });
  await settled('main');
  await page.locator(`${PRINTER_CARD} .panel-toggle-terminal`).click();
  await page.locator(`${PRINTER_CARD} .log-view`).waitFor();
  await wheelList(60, (at) => at.endInView);
  await moreLines(5);
  const at = await measure();
  check(at.endInView && at.atEnd && at.lastShown, `the printing terminal is followed: ${JSON.stringify(at)}`);
}

// What opens above the followed terminal at each size, with the button a person presses for it.
// At 1280×800 the 2nd card sits beside the 1st, so its memory panel pushes the 4th card down; at
// 800×600 one card takes a row, and the 4th card's own box for a refused request pushes its
// terminal down.
const OPENINGS = {
  800: {
    what: "the 4th card's refused code request",
    before: () => mock(() => window.__ZORVEK_MOCK__.fail('request_access_code', 'Loopback dojo port is not available')),
    button: `${PRINTER_CARD} .access-code`,
    opened: `${PRINTER_CARD} .card-error`,
  },
  1280: {
    what: "the 2nd card's memory panel",
    before: async () => {},
    button: `${cardOf(1)} .panel-toggle-memoryManager`,
    opened: `${cardOf(1)} .memory-ops-panel`,
    close: `${cardOf(1)} .panel-toggle-memoryManager`,
  },
};

function noPageErrors() {
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
}

export const steps = [
  {
    name: 'something opening above a followed terminal leaves the list where it was, and lines after it move nothing',
    fn: async ({ realTime, base }) => {
      for (const size of PLACE_SIZES) {
        const opening = OPENINGS[size.width];
        for (const theme of THEMES) {
          // A page of its own for each, so nothing one leaves open pushes the next one's cards.
          await openPage(realTime, base);
          await page.setViewportSize(size);
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}, ${opening.what}`;
          await followPrinter();
          await opening.before();
          const before = await measure(opening.button);
          await press(opening.button);
          await page.locator(opening.opened).waitFor();
          await moreLines(10);
          const after = await measure(opening.opened);
          const button = await measure(opening.button);
          eq(after.listTop, before.listTop, `${tag}: where the list stands after ten lines`);
          check(button.target.top >= button.viewTop && button.target.bottom <= button.viewBottom, `${tag}: the pressed button stays in view (${JSON.stringify(button)})`);
          check(after.target.top >= after.viewTop && after.target.top < after.viewBottom, `${tag}: what opened is in view (${JSON.stringify(after)})`);
          await shot(`place-opened-${size.width}-${theme}`);
          if (opening.close) {
            await press(opening.close);
            await page.locator(opening.opened).waitFor({ state: 'detached' });
            await moreLines(10);
            eq((await measure()).listTop, before.listTop, `${tag}: where the list stands once it closed again`);
          }
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'a terminal scrolled up with the wheel stays on the line read while its ship prints, and follows again once its end is back',
    fn: async () => {
      for (const size of PLACE_SIZES) {
        await page.setViewportSize(size);
        for (const theme of THEMES) {
          await useTheme(theme);
          await closePanels();
          const tag = `${size.width}×${size.height} ${theme}`;
          await followPrinter();
          const box = await page.locator(`${PRINTER_CARD} .log-view`).boundingBox();
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          await page.mouse.wheel(0, -150);
          // The box has left its end and its topmost line stands still.
          await page.waitForFunction((card) => {
            const b = document.querySelector(`${card} .log-view`);
            return b.scrollHeight - b.clientHeight - b.scrollTop > 100;
          }, PRINTER_CARD);
          await readingStill();
          const read = await measure();
          check(!read.atEnd, `${tag}: the wheel took the box off its end (${JSON.stringify(read)})`);
          // More lines than the box shows arrive, and as many old ones drop off the buffer: the
          // box holds what it showed and says how many came.
          await arrivedWhileRead(30);
          const later = await measure();
          eq([later.topRow, Math.round(later.topOffset)], [read.topRow, Math.round(read.topOffset)], `${tag}: the line read and where it stands`);
          eq(later.listTop, read.listTop, `${tag}: where the list stands`);
          check(!later.lastShown, `${tag}: the newest line stays out of view while the person reads`);
          await shot(`place-reading-${size.width}-${theme}`);

          await page.mouse.wheel(0, 5000);
          await page.waitForFunction((card) => {
            const b = document.querySelector(`${card} .log-view`);
            return b.scrollHeight - b.clientHeight - b.scrollTop <= 1.5;
          }, PRINTER_CARD);
          await moreLines(10);
          const back = await measure();
          check(back.atEnd && back.lastShown, `${tag}: the box follows again once its end is back (${JSON.stringify(back)})`);
          eq(back.listTop, read.listTop, `${tag}: where the list stands once the box follows again`);
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'each view keeps its own place: the other views open at their top, the list comes back where it was left',
    fn: async () => {
      for (const size of PLACE_SIZES) {
        await page.setViewportSize(size);
        for (const theme of THEMES) {
          await useTheme(theme);
          await closePanels();
          const tag = `${size.width}×${size.height} ${theme}`;
          await page.evaluate(() => { document.querySelector('main').scrollTop = 0; });
          await settled('main');
          const room = await page.evaluate(() => {
            const list = document.querySelector('main');
            return list.scrollHeight - list.clientHeight;
          });
          const wanted = Math.min(2500, Math.round(room * 0.6));
          await wheelList(100, (at) => at.listTop >= wanted);
          const left = (await measure()).listTop;
          check(left > 0 && left < room, `${tag}: the list stands between its ends (${left} of ${room})`);
          for (const view of ['Server Information', 'Scheduler']) {
            await showView(view);
            const heading = view === 'Scheduler' ? '.view-heading' : '.info-title';
            await page.locator(heading).waitFor();
            const at = await measure(heading);
            eq(at.listTop, 0, `${tag}: ${view} opens at its top`);
            check(at.target.top >= at.viewTop, `${tag}: ${view}'s heading is in view`);
            await shot(`place-${view === 'Scheduler' ? 'scheduler' : 'info'}-${size.width}-${theme}`);
            // The person scrolls this view too; the list keeps its own place all the same.
            await wheelList(200, (m) => m.listTop > 0 || m.room === 0);
          }
          await showView('Servers');
          eq((await measure()).listTop, left, `${tag}: the list is back where it was left`);
          await shot(`place-back-${size.width}-${theme}`);
          await showView('Server Information');
          eq((await measure()).listTop, 0, `${tag}: Server Information opens at its top again`);
          await showView('Servers');
          eq((await measure()).listTop, left, `${tag}: and the list is where it was left again`);
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'a refused stop, restart or delete shows the core\'s text where it was pressed, until the next one goes through',
    fn: async () => {
      const nec = SHIPS[4].pierPath;
      const refusals = {
        delete: `Refusing to delete ${nec}: it is not a pier (it holds no .urb folder)`,
        restart: `Pier not found at ${nec}`,
        stop: 'Failed to kill process 4812: Operation not permitted',
      };
      for (const size of PLACE_SIZES) {
        await page.setViewportSize(size);
        for (const theme of THEMES) {
          await useTheme(theme);
          await closePanels();
          const tag = `${size.width}×${size.height} ${theme}`;
          await mock((r) => {
            window.__ZORVEK_MOCK__.fail('delete_ship', r.delete).fail('restart_ship', r.restart).fail('stop_ship_main', r.stop);
          }, refusals);
          consoleErrors.length = 0;

          // The cards: a restart of the 5th ship, a stop of the 1st.
          await showView('Servers');
          await page.locator(`${cardOf(4)} .restart-button`).scrollIntoViewIfNeeded();
          await press(`${cardOf(4)} .restart-button`);
          await page.locator(`${cardOf(4)} .card-error`).waitFor();
          eq(await page.textContent(`${cardOf(4)} .card-error`), refusals.restart, `${tag}: the card's refused restart`);
          await page.locator(`${cardOf(0)} .stop-button`).scrollIntoViewIfNeeded();
          await press(`${cardOf(0)} .stop-button`);
          await press(`${cardOf(0)} .stop-button.is-armed`);
          await page.locator(`${cardOf(0)} .card-error`).waitFor();
          eq(await page.textContent(`${cardOf(0)} .card-error`), refusals.stop, `${tag}: the card's refused stop`);
          await page.locator(`${cardOf(0)} .card-error`).scrollIntoViewIfNeeded();
          await shot(`place-refused-card-${size.width}-${theme}`);
          // The next stop or restart there that goes through clears it.
          await mock(() => window.__ZORVEK_MOCK__.reply('restart_ship', null).reply('stop_ship_main', null));
          await press(`${cardOf(0)} .stop-button`);
          await press(`${cardOf(0)} .stop-button.is-armed`);
          await page.locator(`${cardOf(0)} .card-error`).waitFor({ state: 'detached' });
          await page.locator(`${cardOf(4)} .restart-button`).scrollIntoViewIfNeeded();
          await press(`${cardOf(4)} .restart-button`);
          await page.locator(`${cardOf(4)} .card-error`).waitFor({ state: 'detached' });

          // The ship's information panel: a delete, cleared by the restart that goes through.
          await showView('Server Information');
          await page.selectOption('.server-info-view select', nec);
          await page.locator('.server-info-panel .info-pier-path', { hasText: nec }).waitFor();
          const del = '.server-info-panel button[title="Delete the pier from disk"]';
          await press(del);
          eq(await page.textContent(del), 'Click again to delete', `${tag}: the delete is armed`);
          await press(del);
          await page.locator('.server-info-panel .info-error').waitFor();
          eq(await page.locator('.server-info-panel .info-error').allTextContents(), [refusals.delete], `${tag}: the panel's refused delete`);
          await shot(`place-refused-delete-${size.width}-${theme}`);
          eq(
            ['delete', 'restart', 'stop'].map((k) => consoleErrors.some((line) => line.includes(refusals[k]))),
            [true, true, true],
            `${tag}: each refusal in the console too`,
          );
          await press('.server-info-panel .restart-button');
          await page.locator('.server-info-panel .info-error').waitFor({ state: 'detached' });
        }
      }
      noPageErrors();
    },
  },
  {
    name: 'a long name is cut inside the server information head as on the card, never running under the badge or past the edge',
    fn: async () => {
      for (const size of PLACE_SIZES) {
        await page.setViewportSize(size);
        for (const theme of THEMES) {
          await useTheme(theme);
          const tag = `${size.width}×${size.height} ${theme}`;
          await showView('Server Information');
          await page.selectOption('.server-info-view select', SHIPS[1].pierPath);
          await page.locator('.info-ship-title', { hasText: LONG_NAME }).waitFor();
          const head = await page.evaluate(() => {
            const title = document.querySelector('.info-ship-title');
            const t = title.getBoundingClientRect();
            const badge = document.querySelector('.info-status-badge').getBoundingClientRect();
            const panel = document.querySelector('.server-info-panel').getBoundingClientRect();
            return {
              beforeBadge: t.right <= badge.left + 0.5,
              insidePanel: t.right <= panel.right + 0.5 && badge.right <= panel.right + 0.5,
              cut: title.scrollWidth > title.clientWidth,
              ellipsis: getComputedStyle(title).textOverflow,
            };
          });
          // Eighty letters é take some 720 px: more than the head has beside its badge at 800 px,
          // less than it has at 1280 px.
          eq([head.beforeBadge, head.insidePanel, head.cut, head.ellipsis], [true, true, size.width < 1000, 'ellipsis'], `${tag}: the head's title`);
          await shot(`place-long-name-${size.width}-${theme}`);
          await showView('Servers');
          const card = await page.evaluate((sel) => {
            const title = document.querySelector(`${sel} .ship-title`);
            return [title.scrollWidth > title.clientWidth, getComputedStyle(title).textOverflow];
          }, cardOf(1));
          eq(card, [true, 'ellipsis'], `${tag}: the card's title`);
        }
      }
      noPageErrors();
      await page.close();
      page = null;
    },
  },
];

import { fileURLToPath } from 'node:url';

// What every Playwright suite of the page shares: the checks, the mock bridge's call counts, the
// window sizes and themes the page is looked at in, and ship records.
// A suite file exports `steps`, a list of { name, fn } run in order on the one page; fn gets
// { page, base, dialogs, realTime }. The page is the one the steps before left; a suite that needs
// a fresh one loads it again itself. Every page of the page's browser shares its controlled
// clock; `realTime` is a browser of its own whose pages keep the real one.

export function check(cond, message) {
  if (!cond) throw new Error(message);
}

export function eq(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  check(a === e, `${what}: expected ${e}, got ${a}`);
}

export async function waitUntil(cond, what, timeoutMs = 5_000) {
  const end = Date.now() + timeoutMs;
  while (!cond()) {
    check(Date.now() < end, `timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export const mockCount = (page, command) =>
  page.evaluate((c) => window.__ZORVEK_MOCK__.count(c), command);

// The mock bridge, built beside the page (npm run build) and never part of it. A page gets it as
// a script that runs before the page's own, after the script that seeds its replies
// (window.__ZORVEK_MOCK_SETUP__), so the browser loads the very files the program embeds.
export const MOCK_SCRIPT = fileURLToPath(new URL('../../mock-dist/bridge-mock.js', import.meta.url));

export const injectMock = (page) => page.addInitScript({ path: MOCK_SCRIPT });

// Waits until what `read` (run in the page with `arg`) gives has stayed the same for ten frames in
// a row, and gives it.
export async function stillForTenFrames(page, read, arg) {
  await page.evaluate(() => { window.__still = null; });
  const handle = await page.waitForFunction(
    ([body, value]) => {
      const now = JSON.stringify(new Function('arg', body)(value));
      const was = window.__still;
      window.__still = was && was.now === now ? { now, frames: was.frames + 1 } : { now, frames: 0 };
      return window.__still.frames >= 10 && window.__still.now;
    },
    [`return (${read})(arg);`, arg],
    { polling: 'raf' },
  );
  return JSON.parse(await handle.jsonValue());
}

// An area's scroll offset once it has stood still: a wheel turn's scrolling has come to its end.
export const settled = (page, selector) =>
  stillForTenFrames(page, (sel) => document.querySelector(sel).scrollTop, selector);

// Pictures and colour checks see the page as it stands, not halfway through a change of theme.
export const withoutTransitions = (page) =>
  page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });

// The time a page of its own starts at.
export const NOW = new Date('2025-01-15T12:00:00Z');

// A page of its own in the shared browser: its clock stands still a second after NOW and moves
// only through runFor; `setup` runs in it with `arg` before the page's script and sets
// window.__ZORVEK_MOCK_SETUP__ to seed the mock bridge; its errors go to `errors`.
export async function openOwnPage(shared, base, { setup, arg, errors }) {
  const page = await shared.context().newPage();
  await page.clock.install({ time: NOW });
  await page.clock.pauseAt(new Date(NOW.getTime() + 1000));
  return loadPage(page, base, { setup, arg, errors });
}

// The same in the browser whose pages keep the real clock (`realTime` of a step), alone in it:
// its timers run as the machine's do, and its animation frames come as the browser draws them.
export async function openRealTimePage(realTime, base, { setup, arg, errors }) {
  for (const open of realTime.pages()) await open.close();
  return loadPage(await realTime.newPage(), base, { setup, arg, errors });
}

async function loadPage(page, base, { setup, arg, errors }) {
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.addInitScript(setup, arg);
  await injectMock(page);
  await page.goto(`${base}/`);
  await withoutTransitions(page);
  return page;
}

// The two window sizes people run the page at, and the two themes.
export const SIZES = [
  { width: 800, height: 600 },
  { width: 1400, height: 900 },
];
export const THEMES = ['dark', 'light'];

// The nth of twelve ships (0 to 11) with the given status, long folder names and a known pier
// size.
export function record(i, status, fields = {}) {
  const name = ['zod', 'nec', 'bud', 'wes', 'sev', 'per', 'sut', 'let', 'ful', 'pen', 'syt', 'dur'][i];
  return {
    name, nickname: '', azimuthName: `~${name}`, shipIcon: '',
    pierPath: `C:\\Users\\pilot\\Documents\\Urbit ships\\piers\\${name}-with-a-long-folder-name`,
    url: status === 'running' ? `http://localhost:${8080 + i}` : '', accessCode: '', status,
    binaryPath: 'C:\\Users\\pilot\\piers\\urbit.exe', pid: null, loopbackPort: null,
    pierSizeBytes: 1_610_612_736, runtimeVersion: '', zuseVersion: '', nextRev: null,
    connPort: null, loomSize: null, ...fields,
  };
}

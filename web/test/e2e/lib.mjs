import { fileURLToPath } from 'node:url';

// What every Playwright suite of the page shares: the checks and the mock bridge's call counts.
// A suite file exports `steps`, a list of { name, fn } run in order on the one page; fn gets
// { page, base, dialogs }. The page is the one the steps before left; a suite that needs a fresh
// one loads it again itself.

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

// Pictures and colour checks see the page as it stands, not halfway through a change of theme.
export const withoutTransitions = (page) =>
  page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });

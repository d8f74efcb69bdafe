// Whether the page can be used at the two window sizes people run it at, in both themes, with
// one, two and ten ships: with each card panel open in turn, every button of every card can be
// scrolled to and clicked (nothing clips or covers it), cards are as tall as what they show, and
// every text reads against its ground. A colour pair that the design fixes for both themes may
// read at 3:1; every other text must reach 4.5:1 (3:1 when large). Last, the colours themselves,
// as the browser computes them: the fixed ones the same in both themes, the theme's own in their
// two sets.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { NOW, SIZES, THEMES, check, eq, openOwnPage, record } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const COUNTS = [1, 2, 10];
const PANELS = [null, 'terminal', 'memoryManager', 'memoryScheduler'];

// Pairs of fixed colours (text on its ground) that the design sets for both themes and that read
// at 3:1 but not 4.5:1; each is kept as it stands.
const FIXED_PAIRS = [
  ['#64748b', '#080d16'], // the memory operations' descriptions on their rows
  ['#64748b', '#f1f5f9'], // the light theme's closed panel buttons on the card
  ['#64748b', '#e2e8f0'], // the light theme's "Not set" badge
  ['#0070f3', '#cce4ff'], // the light theme's chosen view and interval pill
  ['#ffffff', '#059669'], // "Update Runtime" in the server information view
  ['#64748b', '#060b14'], // the empty views' explanation on the dark page
  ['#888888', '#ffffff'], // the wizard's folder-name hint and pier preview
  ['#6b7280', '#111827'], // "○ Stopped" on its pill on the dark card: no dark ground gives it 4.5:1
]

// Every state a card can show at once: running with and without a code, stopped, booting.
const SHIPS = [
  record(0, 'running', { nickname: 'Home star', accessCode: 'lidlut-tabwed-pillex-ridrup' }),
  record(1, 'stopped', { accessCode: 'ravpel-holber-fidwex-lagnyt', loomSize: '32' }),
  record(2, 'running'),
  record(3, 'booting', { azimuthName: '' }),
  ...[4, 5, 6, 7, 8, 9].map((i) => record(i, i % 2 ? 'stopped' : 'running')),
];

const DAY = 86_400;
const AT = NOW.getTime() / 1000;
const SCHEDULES = [
  { op: 'pack', intervalDays: 1, enabled: true, startTime: '03:00', lastRunAt: AT - DAY,
    nextRunAt: AT + DAY, lastStatus: 'success', lastError: null, running: false },
  { op: 'roll', intervalDays: 7, enabled: false, startTime: '04:30', lastRunAt: AT - DAY,
    nextRunAt: AT + 6 * DAY, lastStatus: 'error', lastError: 'Pier is locked by another urbit process',
    running: false },
];

let page = null;
const errors = [];
// FIT_REPORT=1 lists every problem of every case instead of stopping at the first.
const REPORT = process.env.FIT_REPORT === '1';
const report = (ok, message) => (REPORT ? ok || console.log(`     ${message}`) : check(ok, message));

async function useTheme(theme) {
  if ((await page.getAttribute('.app-container', 'data-theme')) !== theme) await page.click('.theme-toggle');
  eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
}

async function showShips(count) {
  await page.getByRole('button', { name: 'Servers', exact: true }).click();
  await page.evaluate((ships) => {
    window.__ZORVEK_MOCK__.reply('get_running_ships', ships);
    window.__ZORVEK_MOCK__.emit('ship-ready', {});
  }, SHIPS.slice(0, count));
  await page.waitForFunction((n) => document.querySelectorAll('.ship-card').length === n, count);
}

// Opens the given panel in every card (none: closes them all).
async function openInEveryCard(panel) {
  await page.evaluate((id) => {
    for (const card of document.querySelectorAll('.ship-card')) {
      for (const toggle of card.querySelectorAll('.panel-toggle')) {
        const wanted = id !== null && toggle.classList.contains(`panel-toggle-${id}`);
        if (toggle.classList.contains('is-open') !== wanted) toggle.click();
      }
    }
  }, panel);
  // Lines reach the terminals on the next frame of the page's clock; the schedules load.
  await page.clock.runFor(100);
  await page.waitForFunction(() => !document.querySelector('.schedule-status')?.textContent?.startsWith('Loading'));
}

// Runs in the page: every button of every card, scrolled into view, is inside the window and is
// what a click at its centre reaches; every card is as tall as what it shows.
function reachAndFit() {
  const problems = [];
  const describe = (el) =>
    el ? `${el.tagName.toLowerCase()}${el.className ? `.${String(el.className).split(' ').join('.')}` : ''} "${(el.textContent ?? '').trim().slice(0, 30)}"` : 'nothing';
  for (const [n, card] of [...document.querySelectorAll('.ship-card')].entries()) {
    for (const button of card.querySelectorAll('button')) {
      button.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
      const r = button.getBoundingClientRect();
      const x = r.left + r.width / 2;
      const y = r.top + r.height / 2;
      if (r.width < 1 || r.height < 1) {
        problems.push(`card ${n}: ${describe(button)} has no size`);
      } else if (x < 0 || y < 0 || x > window.innerWidth || y > window.innerHeight) {
        problems.push(`card ${n}: ${describe(button)} lies outside the window at ${x},${y}`);
      } else {
        const hit = document.elementFromPoint(x, y);
        if (hit !== button && !button.contains(hit)) {
          problems.push(`card ${n}: ${describe(button)} is covered by ${describe(hit)}`);
        }
      }
    }
    // The card itself never scrolls or clips: the list around it is what scrolls.
    if (card.scrollHeight > card.clientHeight + 1 || card.scrollTop !== 0) {
      problems.push(`card ${n} clips its content: ${card.scrollHeight} in ${card.clientHeight}`);
    }
    const box = card.getBoundingClientRect();
    if (box.height < 279.5) problems.push(`card ${n} is ${box.height} px high`);
    // No band: the parts follow one another, and the last ends at the card's edge. Only a card
    // at its least height has spare room, all of it above its footer (or under its panels when
    // it has none), so that nothing above moves when a panel opens.
    const parts = [...card.children].filter((c) => c.getClientRects().length > 0);
    const atLeast = Math.abs(box.height - 280) < 1;
    for (let i = 1; i < parts.length; i++) {
      const gap = parts[i].getBoundingClientRect().top - parts[i - 1].getBoundingClientRect().bottom;
      const spare = atLeast && parts[i].classList.contains('ship-footer');
      if (gap > 1 && !spare) problems.push(`card ${n}: ${gap} px between ${describe(parts[i - 1])} and ${describe(parts[i])}`);
    }
    const end = box.bottom - 1 - parts[parts.length - 1].getBoundingClientRect().bottom;
    const footless = !parts[parts.length - 1].classList.contains('ship-footer');
    if (end > 1 && !(atLeast && footless)) problems.push(`card ${n}: ${end} px under its last part`);
  }
  return problems;
}

// Runs in the page: the contrast of every shown text against the ground it is drawn on.
function contrasts(fixedPairs) {
  const parse = (c) => {
    const m = c.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    return { r, g, b, a };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  const lum = ({ r, g, b }) => {
    const ch = (v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * ch(r) + 0.7152 * ch(g) + 0.0722 * ch(b);
  };
  const hex = ({ r, g, b }) => `#${[r, g, b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('')}`;
  const ground = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const bg = parse(getComputedStyle(e).backgroundColor);
      if (bg && bg.a > 0) {
        layers.push(bg);
        if (bg.a >= 1) break;
      }
    }
    let colour = { r: 255, g: 255, b: 255, a: 1 };
    for (const layer of layers.reverse()) colour = over(layer, colour);
    return colour;
  };
  const fixed = new Set(fixedPairs.map(([f, b]) => `${f} on ${b}`));
  const seen = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const elements = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim() && node.parentElement) elements.add(node.parentElement);
  }
  for (const input of document.querySelectorAll('input:not([type=checkbox]), select')) {
    if (input.value) elements.add(input);
  }
  for (const el of elements) {
    if (el.closest('button:disabled, input:disabled, select:disabled, [aria-hidden="true"]')) continue;
    if (el.getClientRects().length === 0) continue;
    const text = (el.value || [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.textContent).join('')).trim();
    // Pictures drawn by the font (🛸, ✕) carry their own colours.
    if (!text || /^[\p{Extended_Pictographic}\uFE0F\u200d\s✕⏳🔑]+$/u.test(text)) continue;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden') continue;
    let opacity = 1;
    for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    // A row dimmed while another runs is meant to recede.
    if (opacity < 0.5) continue;
    const bg = ground(el);
    const fgRaw = parse(style.color);
    const fg = over({ ...fgRaw, a: fgRaw.a * opacity }, bg);
    const [hi, lo] = [lum(fg), lum(bg)].sort((a, b) => b - a);
    const ratio = (hi + 0.05) / (lo + 0.05);
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const pair = `${hex(fgRaw)} on ${hex(bg)}`;
    const need = fixed.has(pair) ? 3 : large ? 3 : 4.5;
    if (ratio + 1e-9 < need && !seen.has(pair)) {
      seen.set(pair, `${pair} ${ratio.toFixed(2)}:1 (needs ${need}) "${text.slice(0, 40)}" in .${String(el.className || el.parentElement?.className).split(' ')[0]}`);
    }
  }
  return [...seen.values()];
}

async function checkContrast(where) {
  const problems = await page.evaluate(contrasts, FIXED_PAIRS);
  report(problems.length === 0, `${where}: texts under their contrast:\n       ${problems.join('\n       ')}`);
}

async function openPage(shared, base) {
  page = await openOwnPage(shared, base, {
    setup: ({ template }) => {
      window.__ZORVEK_MOCK_SETUP__ = (mock) => {
        mock.reply('get_running_ships', []);
        mock.reply('render_sigil', ({ size }) =>
          `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 128 128">` +
          '<rect width="128" height="128" fill="black"/><circle cx="64" cy="64" r="40" fill="none" ' +
          'stroke="white" stroke-width="8"/></svg>');
        mock.reply('get_memory_schedules_for_ship', ({ pierPath }) => template.map((s) => ({ ...s, pierPath })));
        mock.reply('refresh_ship_size_command', 1_717_986_918);
      };
    },
    arg: { template: SCHEDULES },
    errors,
  });
  // Some lines for every terminal, the program's and the ship's.
  await page.evaluate((ships) => {
    for (const ship of ships) {
      for (let i = 0; i < 30; i++) {
        const line = i % 3 ? `~${ship.name}:dojo> line ${i} of a ship that talks a lot` : '[zorvek] Ship is running';
        window.__ZORVEK_MOCK__.emit('ship-log', { line, pier_path: ship.pierPath });
      }
    }
  }, SHIPS);
}

function noPageErrors() {
  check(errors.length === 0, `page errors: ${errors.join('; ')}`);
}

export const steps = [];

for (const size of SIZES) {
  for (const theme of THEMES) {
    steps.push({
      name: `${size.width}×${size.height}, ${theme}: every card button can be reached and every text reads, with 1, 2 and 10 ships and each panel open`,
      fn: async ({ page: shared, base }) => {
        if (!page) await openPage(shared, base);
        await page.setViewportSize(size);
        await useTheme(theme);
        for (const count of COUNTS) {
          await showShips(count);
          for (const panel of PANELS) {
            await openInEveryCard(panel);
            const where = `${count} ship(s), ${panel ?? 'no'} panel open`;
            const problems = await page.evaluate(reachAndFit);
            report(problems.length === 0, `${where}:\n       ${problems.join('\n       ')}`);
            await checkContrast(where);
            if (count === 2) {
              await page.evaluate(() => document.querySelector('.ships-grid').scrollTo(0, 0));
              await page.screenshot({ path: join(RESULTS, `fit-${size.width}-${theme}-2-${panel ?? 'closed'}.png`) });
            }
          }
        }
        await openInEveryCard(null);
        noPageErrors();
      },
    });
  }
}

for (const size of SIZES) {
  steps.push({
    name: `${size.width}×${size.height}: the other views and the boot wizard read in both themes`,
    fn: async () => {
      await page.setViewportSize(size);
      await showShips(2);
      for (const theme of THEMES) {
        await useTheme(theme);
        for (const view of ['Scheduler', 'Server Information']) {
          await page.getByRole('button', { name: view, exact: true }).click();
          await page.clock.runFor(100);
          await checkContrast(`${theme} ${view}`);
        }
        await page.getByRole('button', { name: 'Servers', exact: true }).click();
        await page.click('.boot-button');
        await checkContrast(`${theme} boot wizard`);
        await page.click('.modal-close');
      }
      await showShips(0);
      for (const theme of THEMES) {
        await useTheme(theme);
        for (const view of ['Servers', 'Scheduler', 'Server Information']) {
          await page.getByRole('button', { name: view, exact: true }).click();
          await checkContrast(`${theme} ${view} without ships`);
        }
      }
      noPageErrors();
    },
  });
}

// ---- The colours themselves --------------------------------------------------------------------

const THEME_INDEX = { dark: 0, light: 1 };

// The theme's variables on the page container, dark and light.
const THEME_SETS = [
  ['--color-bg-primary', '#060b14', '#ffffff'],
  ['--color-bg-secondary', '#0a1120', '#f8fafc'],
  ['--color-bg-tertiary', '#0f172a', '#f1f5f9'],
  ['--color-bg-hover', '#1e293b', '#e2e8f0'],
  ['--color-text-primary', '#f1f5f9', '#0f172a'],
  ['--color-text-secondary', '#94a3b8', '#475569'],
  ['--color-text-tertiary', '#475569', '#64748b'],
  ['--color-border', '#1e293b', '#cbd5e1'],
  ['--color-blue-primary', '#0070f3', '#0070f3'],
  ['--color-blue-hover', '#0058c4', '#0058c4'],
  ['--color-blue-active', '#0f2a58', '#cce4ff'],
  ['--color-blue-light', '#dbeafe', '#0070f3'],
  ['--field-cell-bg', '#0b1220', '#ffffff'],
];

const ZOD = SHIPS[0].pierPath;
const NEC = SHIPS[1].pierPath;
const cardOf = (pier) => `.ship-card[data-pier="${pier.replaceAll('\\', '\\\\')}"]`;
const emit = (event, payload) => page.evaluate(([e, p]) => window.__ZORVEK_MOCK__.emit(e, p), [event, payload]);
// The nth operation of a card's panel: pack, meld, roll, chop.
const run = (pier, n) => page.click(`${cardOf(pier)} .memory-op-grid > :nth-child(${n}) .memory-op-run`);

// Each scene shows a view (the cards with one panel open in each, unless it names another view),
// puts the page into a state and names what must then be drawn, as
// [selector, property, dark, light]; a single colour is the same in both themes. The four first
// ships show a running ship with a code, a stopped one, a running one without and a booting one.
const SCENES = [
  {
    name: 'the cards',
    panel: null,
    cases: [
      // What the theme's variables colour.
      ['.ships-grid', 'backgroundColor', '#060b14', '#ffffff'],
      ['.app-header', 'backgroundColor', '#0a1120', '#f8fafc'],
      ['.ship-card', 'backgroundColor', '#0f172a', '#f1f5f9'],
      ['.ship-card', 'borderTopColor', '#1e293b', '#cbd5e1'],
      ['.ship-count', 'backgroundColor', '#1e293b', '#e2e8f0'],
      ['.ship-title', 'color', '#f1f5f9', '#0f172a'],
      ['.ship-subtitle', 'color', '#94a3b8', '#475569'],
      ['.boot-button', 'backgroundColor', '#0070f3', '#0070f3'],
      ['.view-button.is-active', 'backgroundColor', '#0f2a58', '#cce4ff'],
      ['.view-button.is-active', 'color', '#dbeafe', '#0070f3'],
      // The dark theme's closed panel buttons take its tertiary slate, lightened to read.
      ['.panel-toggle:not(.is-open)', 'color', '#7f90a9', '#64748b'],
      // The body keeps the dark set; only the container takes the light one.
      ['body', 'backgroundColor', '#060b14'],
      // The status label keeps its colour; its pill is a ground of its own hue for each theme.
      ['.ship-status.is-running', 'color', '#10b981'],
      ['.ship-status.is-running', 'backgroundColor', '#022c22', '#0b3f2e'],
      ['.ship-status.is-running', 'borderTopColor', '#065f46', '#1c5e48'],
      ['.ship-status.is-booting', 'color', '#f59e0b'],
      ['.ship-status.is-booting', 'backgroundColor', '#1f1603', '#5a3d0c'],
      ['.ship-status.is-booting', 'borderTopColor', '#854d0e', '#7c5a1e'],
      [`${cardOf(NEC)} .ship-status`, 'color', '#6b7280'],
      [`${cardOf(NEC)} .ship-status`, 'backgroundColor', '#111827', '#f9fafb'],
      [`${cardOf(NEC)} .ship-status`, 'borderTopColor', '#374151', '#d1d5db'],
      // The access code: shown on blue, asked for on dark blue.
      [`${cardOf(ZOD)} .access-code`, 'color', '#ffffff'],
      [`${cardOf(ZOD)} .access-code`, 'backgroundColor', '#0070f3'],
      [`${cardOf(ZOD)} .access-code`, 'borderTopColor', '#0070f3'],
      ['.access-code.is-needed', 'color', '#bfdbfe'],
      ['.access-code.is-needed', 'backgroundColor', '#0b2545'],
      ['.access-code.is-needed', 'borderTopColor', '#1d4ed8'],
      // Stop and Restart.
      [`${cardOf(ZOD)} .stop-button`, 'color', '#f87171'],
      [`${cardOf(ZOD)} .stop-button`, 'backgroundColor', '#1c0a0a'],
      [`${cardOf(ZOD)} .stop-button`, 'borderTopColor', '#7f1d1d'],
      ['.ship-footer .restart-button', 'color', '#000000'],
      ['.ship-footer .restart-button', 'backgroundColor', '#10b981'],
      ['.ship-footer .restart-button', 'borderTopColor', '#10b981'],
    ],
  },
  {
    name: 'an armed stop and a refused code',
    panel: null,
    act: async () => {
      await page.click(`${cardOf(ZOD)} .stop-button`);
      await page.evaluate(() => window.__ZORVEK_MOCK__.fail('request_access_code', 'Loopback dojo port is not available'));
      await page.click('.access-code.is-needed');
      await page.locator('.card-error').waitFor();
    },
    cases: [
      ['.stop-button.is-armed', 'color', '#fca5a5'],
      ['.stop-button.is-armed', 'backgroundColor', '#7f1d1d'],
      ['.stop-button.is-armed', 'borderTopColor', '#7f1d1d'],
      ['.card-error', 'color', '#fecaca'],
      ['.card-error', 'backgroundColor', '#2b0b0b'],
      ['.card-error', 'borderTopColor', '#7f1d1d'],
    ],
    // The stop disarms after its 3 s.
    after: () => page.clock.runFor(3_000),
  },
  {
    name: 'a refused nickname',
    panel: null,
    act: async () => {
      await page.evaluate(() => window.__ZORVEK_MOCK__.fail('set_server_nickname', 'No server found at that path'));
      await page.click(`${cardOf(ZOD)} button[title="Edit nickname"]`);
      await page.click(`${cardOf(ZOD)} .nickname-editor >> text=Save`);
      await page.locator('.nickname-editor .form-error').waitFor();
      await checkContrast('a refused nickname');
    },
    cases: [['.nickname-editor .form-error', 'color', '#ef4444', '#b91c1c']],
    after: () => page.click(`${cardOf(ZOD)} .nickname-editor >> text=Cancel`),
  },
  {
    name: 'the terminal',
    panel: 'terminal',
    cases: [
      ['.log-view', 'backgroundColor', '#0d1117'],
      ['.log-line:not(.log-line-zorvek)', 'color', '#58a6ff'],
      ['.log-line-zorvek', 'color', '#3fb950'],
      ['.panel-toggle-terminal.is-open', 'color', '#94a3b8', '#475569'],
      ['.panel-toggle-terminal.is-open', 'backgroundColor', '#1e293b', '#e2e8f0'],
    ],
  },
  {
    name: 'the memory operations panel at rest',
    panel: 'memoryManager',
    cases: [
      ['.panel-toggle-memoryManager.is-open', 'color', '#818cf8'],
      ['.panel-toggle-memoryManager.is-open', 'backgroundColor', '#1e1b4b'],
      ['.panel-toggle-memoryManager.is-open', 'borderTopColor', '#312e81'],
      ['.memory-ops-panel', 'backgroundColor', '#060b14'],
      ['.memory-ops-panel', 'borderBottomColor', '#1e293b'],
      ['.memory-heading', 'color', '#7f90a9'],
      ['.memory-op-row.tone-plain', 'backgroundColor', '#080d16'],
      ['.memory-op-row.tone-plain', 'borderTopColor', '#1e293b'],
      ['.memory-op-label', 'color', '#e2e8f0'],
      ['.memory-op-description', 'color', '#64748b'],
      ['.memory-op-detail', 'color', '#627ca1'],
      ['.memory-note', 'color', '#627ca1'],
      ['.memory-op-run', 'color', '#e2e8f0'],
      ['.memory-op-run', 'backgroundColor', '#0f172a'],
      ['.memory-op-run', 'borderTopColor', '#334155'],
      ['.memory-update', 'borderTopColor', '#1e293b'],
    ],
  },
  {
    name: 'an operation under way',
    panel: 'memoryManager',
    act: () => run(ZOD, 1),
    cases: [
      ['.memory-op-row.tone-pack', 'backgroundColor', '#1c1107'],
      ['.memory-op-row.tone-pack', 'borderTopColor', '#451a03'],
      ['.memory-op-row.tone-pack .memory-op-label', 'color', '#f59e0b'],
      ['.memory-banner.is-running', 'color', '#93c5fd'],
      ['.memory-banner.is-running', 'backgroundColor', '#0c1a2e'],
      ['.memory-banner.is-running', 'borderTopColor', '#1e3a5f'],
    ],
  },
  {
    name: 'a finished operation, a failed one and a runtime update under way',
    panel: 'memoryManager',
    act: async () => {
      await emit('memory-op-done', { pier_path: ZOD, op: 'pack', success: true, error: null });
      await run(NEC, 3);
      await emit('memory-op-done', { pier_path: NEC, op: 'roll', success: false, error: 'roll exited with 1' });
      await page.click(`${cardOf(SHIPS[2].pierPath)} .memory-update .memory-op-run`);
    },
    cases: [
      ['.memory-banner.is-done', 'color', '#10b981'],
      ['.memory-banner.is-done', 'backgroundColor', '#022c22'],
      ['.memory-banner.is-done', 'borderTopColor', '#064e3b'],
      ['.memory-banner.is-error', 'color', '#f87171'],
      ['.memory-banner.is-error', 'backgroundColor', '#1c0a0a'],
      ['.memory-banner.is-error', 'borderTopColor', '#7f1d1d'],
      ['.memory-op-row.tone-roll', 'backgroundColor', '#0f0e1f'],
      ['.memory-op-row.tone-roll', 'borderTopColor', '#312e81'],
      ['.memory-op-row.tone-roll .memory-op-label', 'color', '#818cf8'],
      ['.memory-op-row.tone-updating', 'backgroundColor', '#022c22'],
      ['.memory-op-row.tone-updating', 'borderTopColor', '#065f46'],
      ['.memory-op-row.tone-updating .memory-op-label', 'color', '#34d399'],
      ['.memory-op-row.tone-updating .memory-op-run', 'color', '#34d399'],
      ['.memory-op-row.tone-updating .memory-op-run', 'backgroundColor', '#022c22'],
    ],
    after: async () => {
      await emit('runtime-update-done', { pier_path: SHIPS[2].pierPath, success: true, error: null });
      await page.clock.runFor(6_000);
    },
  },
  {
    name: 'the schedule panel',
    panel: 'memoryScheduler',
    cases: [
      ['.panel-toggle-memoryScheduler.is-open', 'color', '#60a5fa'],
      ['.panel-toggle-memoryScheduler.is-open', 'backgroundColor', '#0b2244'],
      ['.panel-toggle-memoryScheduler.is-open', 'borderTopColor', '#1d4ed8'],
      ['.schedule-badge.tone-success', 'color', '#86efac'],
      ['.schedule-badge.tone-success', 'backgroundColor', '#052e1a'],
      ['.schedule-badge.tone-success', 'borderTopColor', '#14532d'],
      ['.schedule-badge.tone-error', 'color', '#fecaca'],
      ['.schedule-badge.tone-error', 'backgroundColor', '#2b0b0b'],
      ['.schedule-badge.tone-error', 'borderTopColor', '#7f1d1d'],
      ['.schedule-row-error', 'color', '#fecaca'],
      ['.schedule-row-error', 'backgroundColor', '#2b0b0b'],
      ['.danger-button:enabled', 'color', '#fecaca'],
      ['.danger-button:enabled', 'backgroundColor', '#2b0b0b'],
      ['.danger-button:enabled', 'borderTopColor', '#7f1d1d'],
      ['.schedule-panel', 'backgroundColor', '#060b14', '#ffffff'],
    ],
  },
  {
    name: 'the server information view of a running ship',
    view: 'Server Information',
    cases: [
      // The fixed light blue and slate of the head and labels, darker on the light page.
      ['.info-title', 'color', '#60a5fa', '#076dea'],
      ['.info-intro', 'color', '#94a3b8', '#607490'],
      ['.info-field-label', 'color', '#60a5fa', '#076dea'],
      ['.server-info-panel', 'backgroundColor', '#0b1220', '#ffffff'],
      ['.server-selector-caption', 'color', '#7f90a9', '#64748b'],
      ['.server-selector select', 'color', '#e2e8f0'],
      ['.server-selector select', 'backgroundColor', '#0f172a'],
      ['.server-selector select', 'borderTopColor', '#334155'],
      ['.info-status-badge.is-running', 'color', '#34d399'],
      ['.info-status-badge.is-running', 'backgroundColor', '#022c22'],
      ['.info-status-badge.is-running', 'borderTopColor', '#065f46'],
      ['.info-access-code', 'color', '#ffffff'],
      ['.info-access-code', 'backgroundColor', '#0070f3'],
      ['.info-update-button', 'color', '#ffffff'],
      ['.info-update-button', 'backgroundColor', '#059669'],
      ['.info-stop-button', 'color', '#f87171'],
      ['.info-stop-button', 'backgroundColor', '#1c0a0a'],
      ['.info-stop-button', 'borderTopColor', '#7f1d1d'],
    ],
  },
  {
    name: 'an armed stop in the server information view',
    view: 'Server Information',
    act: () => page.click('.info-stop-button'),
    cases: [
      ['.info-stop-button.is-armed', 'color', '#fca5a5'],
      ['.info-stop-button.is-armed', 'backgroundColor', '#7f1d1d'],
      ['.info-stop-button.is-armed', 'borderTopColor', '#7f1d1d'],
    ],
    after: () => page.clock.runFor(3_000),
  },
  {
    name: 'the scheduler view',
    view: 'Scheduler',
    cases: [
      ['.view-kicker', 'color', '#60a5fa', '#076dea'],
      ['.scheduler-frame', 'backgroundColor', '#0b1220'],
      ['.scheduler-frame', 'borderTopColor', '#1e293b'],
      ['.server-selector select', 'backgroundColor', '#0f172a'],
    ],
  },
  {
    name: 'the boot wizard',
    panel: null,
    act: () => page.click('.boot-button'),
    cases: [
      ['.boot-wizard', 'backgroundColor', '#ffffff'],
      ['.boot-wizard', 'color', '#111111'],
      ['.wizard-button:not(.is-secondary)', 'backgroundColor', '#0070f3'],
      ['.wizard-button:not(.is-secondary)', 'color', '#ffffff'],
      ['.progress-dot.is-reached', 'backgroundColor', '#0070f3'],
      ['.progress-dot:not(.is-reached)', 'backgroundColor', '#dddddd'],
    ],
    after: () => page.click('.modal-close'),
  },
];

// Runs in the page: what differs from the cases, each colour written as #rrggbb (#rrggbbaa when
// not opaque).
function colourProblems({ theme, cases, sets }) {
  const hex = (css) => {
    const m = css.match(/^rgba?\(([^)]+)\)$/);
    if (!m) return css;
    const [r, g, b, a = 1] = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
    const parts = a < 1 ? [r, g, b, Math.round(a * 255)] : [r, g, b];
    return `#${parts.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
  };
  const problems = [];
  const container = document.querySelector('.app-container');
  // A variable holds its colour as the built sheet spells it (#fff); a probe reads it as a colour.
  const probe = container.appendChild(document.createElement('span'));
  for (const [name, ...values] of sets) {
    probe.style.color = `var(${name})`;
    const got = hex(getComputedStyle(probe).color);
    if (got !== values[theme]) problems.push(`${name} is ${got}, not ${values[theme]}`);
  }
  probe.remove();
  for (const [selector, property, ...values] of cases) {
    const want = values[Math.min(theme, values.length - 1)];
    const el = document.querySelector(selector);
    const got = el ? hex(getComputedStyle(el)[property]) : 'not shown';
    if (got !== want) problems.push(`${selector} ${property} is ${got}, not ${want}`);
  }
  return problems;
}

for (const theme of THEMES) {
  steps.push({
    name: `${theme}: the fixed colours as the design gives them, the theme's variables in their ${theme} set`,
    fn: async () => {
      await page.setViewportSize(SIZES[SIZES.length - 1]);
      await useTheme(theme);
      await showShips(4);
      for (const scene of SCENES) {
        await page.getByRole('button', { name: scene.view ?? 'Servers', exact: true }).click();
        if (scene.view) await page.clock.runFor(100);
        else await openInEveryCard(scene.panel);
        if (scene.act) await scene.act();
        const problems = await page.evaluate(colourProblems, {
          theme: THEME_INDEX[theme],
          cases: scene.cases,
          sets: scene === SCENES[0] ? THEME_SETS : [],
        });
        report(problems.length === 0, `${theme}, ${scene.name}:\n       ${problems.join('\n       ')}`);
        if (scene.after) await scene.after();
      }
      await openInEveryCard(null);
      noPageErrors();
      if (theme === THEMES[THEMES.length - 1]) {
        await page.close();
        page = null;
      }
    },
  });
}

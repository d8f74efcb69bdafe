// The boot wizard in the browser: the comet flow screen by screen in both themes, with a
// screenshot of each, the key and existing screens, and the modal's close rules for a real mouse.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, eq, withoutTransitions } from './lib.mjs';

const RESULTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const PARENT = 'C:\\Users\\me\\Urbit';
const PIER = `${PARENT}\\my-urbit`;

const mock = (page, fn, arg) => page.evaluate(fn, arg);
const emit = (page, event, payload) =>
  mock(page, ([e, p]) => window.__ZORVEK_MOCK__.emit(e, p), [event, payload]);
const shot = (page, name) => page.screenshot({ path: join(RESULTS, `${name}.png`) });
const heading = (page) => page.textContent('.boot-wizard h2');

// A fresh page in the given theme, with the native answers the wizard asks for.
async function openWizard(page, base, theme) {
  await page.evaluate((t) => localStorage.setItem('zorvek-theme', t), theme);
  await page.goto(`${base}/`);
  await withoutTransitions(page);
  await mock(
    page,
    ({ parent }) => {
      const m = window.__ZORVEK_MOCK__;
      m.reply('get_platform_info', { os: 'windows', arch: 'x86_64', supported: true });
      m.reply('plugin:dialog|open', (args) => {
        if (args.directory) return args.title === 'Choose where to store your server' ? parent : 'D:\\piers';
        return args.title === 'Select your .key file' ? 'C:\\Downloads\\~sampel-palnet-1.key' : null;
      });
      m.defer('download_urbit');
    },
    { parent: PARENT },
  );
  await page.click('text=Later');
  await page.click('.boot-button');
  await page.locator('.boot-wizard h2', { hasText: 'Welcome to Zorvek' }).waitFor();
}

function cometFlow(theme) {
  return async ({ page, base }) => {
    await openWizard(page, base, theme);
    eq(await page.getAttribute('.app-container', 'data-theme'), theme, 'theme');
    await page.locator('.boot-wizard >> text=Detected:').waitFor();
    await shot(page, `wizard-1-welcome-${theme}`);

    await page.click('.boot-wizard >> text=🌑 Boot New Free Comet');
    eq(await heading(page), 'Set Up Your Free Comet', 'setup heading');
    check(await page.isDisabled('.boot-wizard >> text=Next →'), 'Next is disabled without a folder');
    await page.click('.boot-wizard >> text=Browse');
    await page.locator(`.boot-wizard input[value="${PARENT.replaceAll('\\', '\\\\')}"]`).waitFor();
    await shot(page, `wizard-2-setup-${theme}`);

    await page.click('.boot-wizard >> text=Next →');
    eq(await heading(page), 'Downloading Urbit Runtime', 'download heading');
    await shot(page, `wizard-3-download-${theme}`);

    await page.click('.boot-wizard >> text=Download Runtime');
    await emit(page, 'download-progress', { percent: 42.4, downloaded: 42, total: 100 });
    await page.locator('.boot-wizard >> text=42% downloaded').waitFor();
    await page.waitForTimeout(300); // the bar eases to its width
    await shot(page, `wizard-4-downloading-${theme}`);
    const args = await mock(page, () => {
      const [call] = window.__ZORVEK_MOCK__.pendingCalls('download_urbit');
      call.resolve(`${call.args.destDir}\\urbit.exe`);
      return call.args;
    });
    eq(args, { destDir: PARENT }, 'download_urbit arguments');

    await page.locator('.boot-wizard >> text=Ready to boot').waitFor();
    eq(await heading(page), 'Boot Your Server', 'boot heading');
    await page.click('.boot-wizard >> text=8 GiB');
    await shot(page, `wizard-5-boot-${theme}`);

    await page.click('.boot-wizard >> text=Boot Server 🚀');
    await page.locator('.boot-wizard >> text=⏳ Booting… this can take a few minutes.').waitFor();
    const boot = await mock(page, () => window.__ZORVEK_MOCK__.callsOf('boot_comet').map((c) => c.args));
    eq(
      boot,
      [{ binaryPath: `${PARENT}\\urbit.exe`, pierDir: PARENT, cometName: 'my-urbit', loomSize: '33' }],
      'boot_comet arguments',
    );
    for (const line of [
      '[zorvek] Booting new comet my-urbit…',
      'boot: home is C:\\Users\\me\\Urbit\\my-urbit',
      'boot: mining a comet',
      'http: web interface live on http://localhost:8080',
    ]) {
      await emit(page, 'ship-log', { line, pier_path: PIER });
    }
    await shot(page, `wizard-6-booting-${theme}`);

    await emit(page, 'ship-ready', { pier_path: PIER, port: 8080, url: 'http://localhost:8080' });
    await page.locator('.boot-wizard >> text=Waiting for access code from dojo…').waitFor();
    await shot(page, `wizard-7-live-${theme}`);

    await emit(page, 'ship-code', { pier_path: PIER, code: 'lidlut-tabwed-pillex-ridrup' });
    await page.locator('.boot-wizard >> text=lidlut-tabwed-pillex-ridrup').waitFor();
    await shot(page, `wizard-8-code-${theme}`);

    await page.click('.boot-wizard >> text=Open Landscape →');
    eq(await page.locator('.modal-overlay').count(), 0, 'modal after Open Landscape');
    const opened = await mock(page, () =>
      window.__ZORVEK_MOCK__.callsOf('plugin:opener|open_url').map((c) => c.args.url),
    );
    eq(opened, ['http://localhost:8080'], 'opened address');
  };
}

export const steps = [
  { name: 'the comet flow, screen by screen, in the dark theme', fn: cometFlow('dark') },
  { name: 'the comet flow, screen by screen, in the light theme', fn: cometFlow('light') },
  {
    name: 'the key file and existing pier screens',
    fn: async ({ page, base }) => {
      for (const theme of ['dark', 'light']) {
        await openWizard(page, base, theme);
        await page.click('.boot-wizard >> text=🔑 Boot Server from Key File');
        await page.click('.boot-wizard input[placeholder="Select your .key file…"]');
        await page.locator('.boot-wizard >> text=Server name detected:').waitFor();
        await page.locator('.boot-wizard input[placeholder="Choose a directory…"]').click();
        await page.locator('.boot-wizard >> text=Pier will be created at:').waitFor();
        eq(
          await page.textContent('.boot-wizard >> text=Pier will be created at:'),
          'Pier will be created at: D:\\piers/sampel-palnet',
          'pier preview',
        );
        await shot(page, `wizard-key-${theme}`);
        await page.click('.boot-wizard >> text=← Back');
        await page.click('.boot-wizard >> text=📂 Boot Existing Server');
        await page.locator('.boot-wizard input[placeholder="Select your pier folder…"]').click();
        await page.locator('.boot-wizard input[value="D:\\\\piers"]').waitFor();
        await shot(page, `wizard-existing-${theme}`);
      }
    },
  },
  {
    name: 'a runtime that ends mid-boot is reported, with Back',
    fn: async ({ page, base }) => {
      for (const theme of ['dark', 'light']) {
        await openWizard(page, base, theme);
        await page.click('.boot-wizard >> text=📂 Boot Existing Server');
        await page.locator('.boot-wizard input[placeholder="Select your pier folder…"]').click();
        await page.click('.boot-wizard >> text=Boot Server 🖥️');
        await page.locator('.boot-wizard >> text=⏳ Booting… this can take a few minutes.').waitFor();
        await emit(page, 'ship-log', { line: 'loom: mapped 2048MB', pier_path: 'D:\\piers' });
        await emit(page, 'ship-log', { line: '[stderr] bail: meme', pier_path: 'D:\\piers' });
        await emit(page, 'ship-exited', { pier_path: 'D:\\piers' });
        await page.locator('[role="alert"]').waitFor();
        await shot(page, `wizard-ended-${theme}`);
        check(await page.isVisible('.boot-wizard >> text=← Back'), 'Back is offered');
      }
    },
  },
  {
    name: 'a press in the wizard released on the dark area keeps it; a click there closes it',
    fn: async ({ page, base }) => {
      await openWizard(page, base, 'dark');
      await page.click('.boot-wizard >> text=🌑 Boot New Free Comet');
      const box = await page.locator('.boot-wizard p').first().boundingBox();
      await page.mouse.move(box.x + 5, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + 200, box.y + 40, { steps: 5 });
      await page.mouse.move(5, 5, { steps: 5 });
      await page.mouse.up();
      eq(await page.locator('.modal-overlay').count(), 1, 'open after a drag out of the box');
      eq(await heading(page), 'Set Up Your Free Comet', 'the wizard kept its screen');
      await page.mouse.click(5, 5);
      eq(await page.locator('.modal-overlay').count(), 0, 'closed after a click outside');
      await page.click('.boot-button');
      eq(await heading(page), 'Welcome to Zorvek', 'a new opening starts afresh');
    },
  },
];

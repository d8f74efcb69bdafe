import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { BootWizard } from '../src/components/BootWizard';
import {
  INITIAL_STATE,
  SERVER_ENDED_ERROR,
  SERVER_ENDED_LINE,
  shipNameFromKeyFile,
  wizardReducer,
  type WizardAction,
  type WizardState,
} from '../src/components/bootFlows';
import { freshMock, settle } from './helpers';

const LINUX = { os: 'linux', arch: 'x86_64', supported: true };
const COMET_DIR = 'C:\\piers';
const COMET_PIER = 'C:\\piers\\my-urbit';
const KEY_DIR = 'C:\\keys';
const KEY_PIER = 'C:\\keys\\sampel-palnet';
const EXISTING_PIER = 'C:\\old\\zod';

let mock: MockBridge;
let onComplete: ReturnType<typeof vi.fn<() => void>>;
// Paths the next dialogs answer with, in order; null is a cancelled dialog.
let dialogAnswers: Array<string | null>;

beforeEach(() => {
  vi.useFakeTimers();
  mock = freshMock();
  mock.reply('get_platform_info', LINUX);
  dialogAnswers = [];
  mock.reply('plugin:dialog|open', () => dialogAnswers.shift() ?? null);
  onComplete = vi.fn<() => void>();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mountWizard(): Promise<void> {
  render(<BootWizard onComplete={onComplete} />);
  await settle();
}

// Buttons are found by their text: role queries are too slow for a loaded machine.
function button(name: string): HTMLButtonElement {
  return screen.getByText(name, { selector: 'button' }) as HTMLButtonElement;
}

async function click(name: string): Promise<void> {
  fireEvent.click(button(name));
  await settle();
}

async function emit(event: string, payload: unknown): Promise<void> {
  act(() => mock.emit(event, payload));
  await settle();
}

function heading(): string {
  return document.querySelector('h2')?.textContent ?? '';
}

function logLines(): string[] {
  const box = document.querySelector('.log-view');
  if (!box) return [];
  return [...box.children].map((row) => row.textContent ?? '');
}

function errorLine(): string | null {
  return document.querySelector('[role="alert"]')?.textContent ?? null;
}

function dialogs(): unknown[] {
  return mock.callsOf('plugin:dialog|open').map((c) => c.args);
}

async function browse(label: string, answer: string | null): Promise<void> {
  dialogAnswers.push(answer);
  fireEvent.click(screen.getByLabelText(label));
  await settle();
}

/** Walks the comet flow to the "boot" screen with a downloaded runtime. */
async function toCometBoot(name = 'my-urbit'): Promise<void> {
  await mountWizard();
  await click('🌑 Boot New Free Comet');
  await browse('Where should your server live?', COMET_DIR);
  fireEvent.change(screen.getByLabelText("Name your comet's folder"), { target: { value: name } });
  await click('Next →');
  mock.reply('download_urbit', `${COMET_DIR}\\urbit.exe`);
  await click('Download Runtime');
}

async function toKeyScreen(keyFile = 'C:\\Downloads\\~sampel-palnet-1.key'): Promise<void> {
  await mountWizard();
  await click('🔑 Boot Server from Key File');
  await browse('Key file (.key)', keyFile);
  await browse('Where should the pier be created?', KEY_DIR);
}

async function toExistingScreen(): Promise<void> {
  await mountWizard();
  await click('📂 Boot Existing Server');
  await browse('Pier folder', EXISTING_PIER);
}

describe('welcome', () => {
  it.each([
    { platform: LINUX, detected: 'Detected: linux / x86_64', comet: true },
    {
      platform: { os: 'linux', arch: 'aarch64', supported: false },
      detected: 'Detected: linux / aarch64 — unsupported platform',
      comet: false,
    },
    { platform: null, detected: null, comet: false },
  ])('with platform $platform the comet button is enabled: $comet', async (c) => {
    if (c.platform) mock.reply('get_platform_info', c.platform);
    else mock.fail('get_platform_info', 'no platform');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mountWizard();
    expect(heading()).toBe('Welcome to Zorvek');
    const detected = [...document.querySelectorAll('p')].find((p) =>
      p.textContent?.startsWith('Detected: '),
    );
    expect(detected?.textContent ?? null).toBe(c.detected);
    expect(button('🌑 Boot New Free Comet').disabled).toBe(!c.comet);
    expect(button('🔑 Boot Server from Key File').disabled).toBe(false);
    expect(button('📂 Boot Existing Server').disabled).toBe(false);
  });

  it('shows the progress dots on the comet screens only, filled up to the current one', async () => {
    const filled = () =>
      [...document.querySelectorAll('.progress-dots > span')].map(
        (d) => getComputedStyle(d).backgroundColor === 'rgb(0, 112, 243)',
      );
    await mountWizard();
    expect(filled()).toEqual([true, false, false, false]);
    await click('🌑 Boot New Free Comet');
    expect(filled()).toEqual([true, true, false, false]);
    await click('← Back');
    await click('🔑 Boot Server from Key File');
    expect(filled()).toEqual([]);
  });

  it('listens to the five events while open and lets go of them when closed', async () => {
    const events = ['download-progress', 'ship-log', 'ship-ready', 'ship-exited', 'ship-code'];
    await mountWizard();
    expect(events.map((e) => mock.listenerCount(e))).toEqual([1, 1, 1, 1, 1]);
    cleanup();
    expect(events.map((e) => mock.listenerCount(e))).toEqual([0, 0, 0, 0, 0]);
  });
});

describe('comet flow', () => {
  it('sends the folder name as typed and the chosen loom, then follows its pier to the code', async () => {
    await toCometBoot('  my comet  ');
    expect(dialogs()).toEqual([{ title: 'Choose where to store your server', directory: true }]);
    expect(mock.callsOf('download_urbit').map((c) => c.args)).toEqual([{ destDir: COMET_DIR }]);
    expect(heading()).toBe('Boot Your Server');
    expect(screen.getByText('  my comet  ', { selector: 'strong', normalizer: (s) => s }));

    fireEvent.click(button('4 GiB'));
    mock.defer('boot_comet');
    await click('Boot Server 🚀');
    expect(mock.callsOf('boot_comet').map((c) => c.args)).toEqual([
      {
        binaryPath: `${COMET_DIR}\\urbit.exe`,
        pierDir: COMET_DIR,
        cometName: '  my comet  ',
        loomSize: '32',
      },
    ]);
    expect(screen.getByText('⏳ Booting… this can take a few minutes.')).toBeTruthy();
    mock.pendingCalls('boot_comet')[0].resolve(null);
    await settle();
    expect(screen.getByText('⏳ Booting… this can take a few minutes.')).toBeTruthy();

    const pier = `${COMET_DIR}\\  my comet  `;
    await emit('ship-log', { line: 'boot: mining a comet', pier_path: pier });
    await emit('ship-ready', { pier_path: pier, port: 8080, url: 'http://localhost:8080' });
    expect(screen.getByText('✅ Server is running!')).toBeTruthy();
    expect(screen.getByText('Waiting for access code from dojo…')).toBeTruthy();
    expect(screen.queryByText('⏳ Booting… this can take a few minutes.')).toBeNull();
    await emit('ship-code', { pier_path: pier, code: 'lidlut-tabwed-pillex-ridrup' });
    expect(screen.getByText(/^Access code:/).textContent).toBe(
      'Access code: lidlut-tabwed-pillex-ridrup',
    );
    expect(logLines()).toEqual(['boot: mining a comet']);

    await click('Open Landscape →');
    expect(mock.callsOf('plugin:opener|open_url').map((c) => c.args)).toEqual([
      { url: 'http://localhost:8080' },
    ]);
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it.each([
    { dir: '', name: 'my-urbit', next: false },
    { dir: COMET_DIR, name: '', next: false },
    { dir: COMET_DIR, name: ' \t ', next: false },
    { dir: COMET_DIR, name: ' x ', next: true },
  ])('Next with folder "$dir" and name "$name" is enabled: $next', async (c) => {
    await mountWizard();
    await click('🌑 Boot New Free Comet');
    if (c.dir) await browse('Where should your server live?', c.dir);
    fireEvent.change(screen.getByLabelText("Name your comet's folder"), { target: { value: c.name } });
    expect(button('Next →').disabled).toBe(!c.next);
  });

  it('keeps the chosen folder when its dialog is cancelled', async () => {
    await mountWizard();
    await click('🌑 Boot New Free Comet');
    await browse('Where should your server live?', COMET_DIR);
    await browse('Where should your server live?', null);
    expect((screen.getByLabelText('Where should your server live?') as HTMLInputElement).value).toBe(
      COMET_DIR,
    );
  });

  it('shows the download progress as whole percents and starts a second download where the first stopped', async () => {
    await mountWizard();
    await click('🌑 Boot New Free Comet');
    await browse('Where should your server live?', COMET_DIR);
    await click('Next →');
    expect(screen.getByText('Fetching the Urbit runtime for linux/x86_64…')).toBeTruthy();
    mock.defer('download_urbit');
    await click('Download Runtime');
    const shown = () => [
      document.querySelector('[role="progressbar"] + p')?.textContent,
      (document.querySelector('.download-fill') as HTMLElement).style.width,
    ];
    expect(shown()).toEqual(['0% downloaded', '0%']);
    for (const [percent, text, width] of [
      [12.5, '13% downloaded', '13%'],
      [49.49, '49% downloaded', '49%'],
      [null, '49% downloaded', '49%'],
      [99.5, '100% downloaded', '100%'],
      [0, '0% downloaded', '0%'],
      [73.2, '73% downloaded', '73%'],
    ] as const) {
      await emit('download-progress', { percent, downloaded: 1, total: 0 });
      expect(shown()).toEqual([text, width]);
    }
    mock.pendingCalls('download_urbit')[0].reject('HTTP 503 Service Unavailable');
    await settle();
    expect(errorLine()).toBe('HTTP 503 Service Unavailable');

    await click('Download Runtime');
    expect(errorLine()).toBeNull();
    expect(shown()).toEqual(['73% downloaded', '73%']);

    // A host that stopped sending ends the download with its own text, shown the same way.
    const stalled = 'the download stalled: less than 1 KiB a second arrived for 60 s';
    const pending = mock.pendingCalls('download_urbit');
    pending[pending.length - 1].reject(stalled);
    await settle();
    expect(errorLine()).toBe(stalled);
  });

  it('carries a failed download text onto the boot screen through "Browse for existing binary"', async () => {
    await mountWizard();
    await click('🌑 Boot New Free Comet');
    await browse('Where should your server live?', '/home/me/urbit');
    await click('Next →');
    mock.fail('download_urbit', 'HTTP 404 Not Found');
    await click('Download Runtime');
    expect(errorLine()).toBe('HTTP 404 Not Found');
    expect(heading()).toBe('Downloading Urbit Runtime');

    dialogAnswers.push('/opt/urbit/urbit');
    await click('Browse for existing binary');
    expect(dialogs()[dialogs().length - 1]).toEqual({
      title: 'Select Urbit binary',
      filters: [{ name: 'urbit', extensions: ['*'] }],
    });
    expect(heading()).toBe('Boot Your Server');
    expect(errorLine()).toBe('HTTP 404 Not Found');

    mock.defer('boot_comet');
    await click('Boot Server 🚀');
    expect(errorLine()).toBeNull();
    expect(mock.callsOf('boot_comet')[0].args).toEqual({
      binaryPath: '/opt/urbit/urbit',
      pierDir: '/home/me/urbit',
      cometName: 'my-urbit',
      loomSize: 'none',
    });
  });

  it('shows a refused boot unchanged and brings the form back', async () => {
    await toCometBoot('../evil');
    mock.fail('boot_comet', 'Invalid comet name: ../evil');
    await click('Boot Server 🚀');
    expect(errorLine()).toBe('Invalid comet name: ../evil');
    expect(button('Boot Server 🚀')).toBeTruthy();
  });

  it('says when its runtime ends mid-boot and offers Back, instead of booting forever', async () => {
    await toCometBoot();
    await click('Boot Server 🚀');
    await emit('ship-log', { line: 'boot: downloading pill', pier_path: COMET_PIER });
    await emit('ship-exited', { pier_path: 'C:\\elsewhere\\nec' });
    expect(screen.getByText('⏳ Booting… this can take a few minutes.')).toBeTruthy();

    await emit('ship-exited', { pier_path: COMET_PIER });
    expect(screen.queryByText('⏳ Booting… this can take a few minutes.')).toBeNull();
    expect(errorLine()).toBe(SERVER_ENDED_ERROR);
    expect(logLines()).toEqual(['boot: downloading pill', SERVER_ENDED_LINE]);
    expect(button('Boot Server 🚀')).toBeTruthy();

    await click('← Back');
    expect(heading()).toBe('Downloading Urbit Runtime');
  });

  it('never takes another ship that comes up while it boots for its own', async () => {
    await toCometBoot();
    await click('Boot Server 🚀');
    await emit('ship-ready', { pier_path: 'C:\\piers\\zod', port: 8081, url: 'http://localhost:8081' });
    await emit('ship-code', { pier_path: 'C:\\piers\\zod', code: 'sampel-sampel-sampel-sampel' });
    expect(screen.queryByText('✅ Server is running!')).toBeNull();
    expect(screen.getByText('⏳ Booting… this can take a few minutes.')).toBeTruthy();
    expect(screen.queryByText(/sampel-sampel/)).toBeNull();
  });

  it('shows the terminal on the boot screen while it is empty', async () => {
    await toCometBoot();
    expect(document.querySelector('.log-view')).not.toBeNull();
    expect(logLines()).toEqual([]);
  });
});

describe('key file flow', () => {
  it('opens its dialogs, previews the pier and boots with the key, the folder and the loom', async () => {
    await toKeyScreen();
    expect(dialogs()).toEqual([
      { title: 'Select your .key file', filters: [{ name: 'Key file', extensions: ['key'] }] },
      { title: 'Choose where to store the new pier', directory: true },
    ]);
    expect(screen.getByText(/^Server name detected:/).textContent).toBe(
      'Server name detected: ~sampel-palnet',
    );
    expect(screen.getByText(/^Pier will be created at:/).textContent).toBe(
      'Pier will be created at: C:\\keys/sampel-palnet',
    );
    // The path may wrap after each separator and nowhere inside a name.
    const code = screen.getByText(/^Pier will be created at:/).querySelector('code')!;
    const parts = [...code.querySelectorAll('.path-part')];
    expect(parts.map((n) => n.textContent)).toEqual(['C:\\', 'keys/', 'sampel-palnet']);
    expect(parts.slice(1).map((n) => n.previousSibling?.nodeName)).toEqual(['WBR', 'WBR']);
    expect(getComputedStyle(code).wordBreak).not.toBe('break-all');
    fireEvent.click(button('16 GiB'));
    mock.defer('boot_key');
    await click('Boot Server 🖥️');
    expect(mock.callsOf('boot_key').map((c) => c.args)).toEqual([
      { keyFilePath: 'C:\\Downloads\\~sampel-palnet-1.key', pierDir: KEY_DIR, loomSize: '34' },
    ]);
    expect(screen.queryByText('← Back', { selector: 'button' })).toBeNull();
    expect(screen.getByText('⏳ Booting… this can take a few minutes.')).toBeTruthy();

    // The runtime download lines of a key-file boot carry no pier: they stay off this screen.
    await emit('ship-log', { line: '[zorvek] urbit binary downloaded and ready.' });
    expect(document.querySelector('.log-view')).toBeNull();
    await emit('ship-log', { line: 'boot: reading key', pier_path: KEY_PIER });
    expect(logLines()).toEqual(['boot: reading key']);
    await emit('ship-ready', { pier_path: KEY_PIER, port: 8082, url: 'http://localhost:8082' });
    await emit('ship-code', { pier_path: KEY_PIER, code: 'ropnys-batwyd-nossyt-mapwet' });
    expect(screen.getByText(/^Access code:/).textContent).toBe(
      'Access code: ropnys-batwyd-nossyt-mapwet',
    );
    await click('Open Landscape →');
    expect(mock.callsOf('plugin:opener|open_url')[0].args).toEqual({ url: 'http://localhost:8082' });
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it('with a key file that names no ship shows no name and no preview, and still boots', async () => {
    await toKeyScreen('/home/me/~.key');
    expect(screen.queryByText(/^Server name detected:/)).toBeNull();
    expect(screen.queryByText(/^Pier will be created at:/)).toBeNull();
    expect(button('Boot Server 🖥️').disabled).toBe(false);
  });

  it('boots only once both the key file and the folder are chosen', async () => {
    await mountWizard();
    await click('🔑 Boot Server from Key File');
    expect(button('Boot Server 🖥️').disabled).toBe(true);
    await browse('Key file (.key)', '/keys/zod.key');
    expect(button('Boot Server 🖥️').disabled).toBe(true);
    await browse('Where should the pier be created?', '/piers');
    expect(button('Boot Server 🖥️').disabled).toBe(false);
  });

  it('when its runtime ends mid-boot, ends its own log, says so and offers Back', async () => {
    await toKeyScreen();
    await click('Boot Server 🖥️');
    await emit('ship-exited', { pier_path: KEY_PIER });
    expect(logLines()).toEqual([SERVER_ENDED_LINE]);
    expect(errorLine()).toBe(SERVER_ENDED_ERROR);
    await click('← Back');
    expect(heading()).toBe('Welcome to Zorvek');
  });
});

describe('existing pier flow', () => {
  it('boots the chosen pier with its loom and clears a refusal on Back', async () => {
    await toExistingScreen();
    expect(dialogs()).toEqual([{ title: 'Select your existing Urbit pier folder', directory: true }]);
    mock.fail('boot_existing', `Pier not found at ${EXISTING_PIER}`);
    await click('Boot Server 🖥️');
    expect(mock.callsOf('boot_existing').map((c) => c.args)).toEqual([
      { pierPath: EXISTING_PIER, loomSize: 'none' },
    ]);
    expect(errorLine()).toBe(`Pier not found at ${EXISTING_PIER}`);
    await click('← Back');
    expect(errorLine()).toBeNull();
    await click('📂 Boot Existing Server');
    expect(button('Boot Server 🖥️').disabled).toBe(false);
  });

  it('shows its download lines, which arrive before the reply, and goes live on its pier', async () => {
    await toExistingScreen();
    mock.defer('boot_existing');
    await click('Boot Server 🖥️');
    await emit('ship-log', {
      line: '[zorvek] urbit binary not found in C:\\old, downloading for windows/x86_64…',
      pier_path: EXISTING_PIER,
    });
    expect(logLines()).toHaveLength(1);
    mock.pendingCalls('boot_existing')[0].resolve(null);
    await emit('ship-ready', { pier_path: EXISTING_PIER, port: 8083, url: 'http://localhost:8083' });
    expect(screen.getByText('Waiting for access code from dojo…')).toBeTruthy();
  });

  it('is entered with the error text cleared and boots only once a pier is chosen', async () => {
    await toCometBoot();
    mock.fail('boot_comet', 'my-urbit is already running');
    await click('Boot Server 🚀');
    cleanup();
    await mountWizard();
    await click('📂 Boot Existing Server');
    expect(errorLine()).toBeNull();
    expect(button('Boot Server 🖥️').disabled).toBe(true);
  });
});

describe('ship name from a key file', () => {
  it.each([
    ['~sampel-palnet-1.key', 'sampel-palnet'],
    ['zod.key', 'zod'],
    ['~~zod-.key', 'zod'],
    ['~.key', ''],
    ['C:\\keys\\~nec.key', 'nec'],
    ['/home/me/keys/~marzod-dozzod-12.key', 'marzod-dozzod'],
    ['C:\\keys/mixed\\~bus-23.key', 'bus'],
    ['~sampel-palnet.key.bak', 'sampel-palnet.key'],
    ['.key', '.key'],
    ['~zod-1-2.key', 'zod-1'],
    ['~sampel-palnet-x1.key', 'sampel-palnet-x1'],
    ['~zod', 'zod'],
    ['', ''],
  ])('%s gives "%s"', (path, name) => {
    expect(shipNameFromKeyFile(path)).toBe(name);
  });
});

describe('routing of ship events', () => {
  // The three choices made: a comet at C:\piers\my-urbit, a key ship at C:\keys\sampel-palnet
  // and the existing pier C:\old\zod.
  const chosen: WizardState = {
    ...INITIAL_STATE,
    cometDir: COMET_DIR,
    keyDir: KEY_DIR,
    keyShipName: 'sampel-palnet',
    existingPier: EXISTING_PIER,
  };

  function logsAfter(state: WizardState, action: WizardAction) {
    const next = wizardReducer(state, action);
    return { comet: next.flows.comet.log, key: next.flows.key.log, existing: next.flows.existing.log };
  }

  it.each([
    { pier: COMET_PIER, to: 'comet' },
    { pier: 'C:\\piers/my-urbit', to: 'comet' },
    { pier: KEY_PIER, to: 'key' },
    { pier: EXISTING_PIER, to: 'existing' },
    { pier: undefined, to: 'comet' },
    { pier: '', to: 'comet' },
    // Another ship: a neighbour of the key folder, a sibling of the comet, or anywhere else.
    { pier: 'C:\\keys2\\zod', to: null },
    { pier: 'C:\\keys\\nec', to: null },
    { pier: 'C:\\piers\\my-urbit2', to: null },
    { pier: 'C:\\old\\zod\\', to: null },
    { pier: 'D:\\other', to: null },
  ])('a ship-log line of pier $pier goes to $to', ({ pier, to }) => {
    const logs = logsAfter(chosen, { type: 'shipLog', line: 'hello', pierPath: pier });
    expect(logs).toEqual({
      comet: to === 'comet' ? ['hello'] : [],
      key: to === 'key' ? ['hello'] : [],
      existing: to === 'existing' ? ['hello'] : [],
    });
  });

  it('gives a pier that is both the existing pier and under the key folder to the existing flow', () => {
    const both = { ...chosen, existingPier: KEY_PIER };
    expect(logsAfter(both, { type: 'shipLog', line: 'x', pierPath: KEY_PIER }).existing).toEqual(['x']);
  });

  it.each([
    { pier: COMET_PIER, flow: 'comet' },
    { pier: KEY_PIER, flow: 'key' },
    { pier: EXISTING_PIER, flow: 'existing' },
    { pier: 'C:\\piers\\zod', flow: null },
  ] as const)('ship-ready and ship-code of pier $pier make $flow live', ({ pier, flow }) => {
    let state = wizardReducer(chosen, { type: 'shipReady', pierPath: pier, url: 'http://localhost:1' });
    state = wizardReducer(state, { type: 'shipCode', pierPath: pier, code: 'c' });
    for (const f of ['comet', 'key', 'existing'] as const) {
      expect([f, state.flows[f].address, state.flows[f].code]).toEqual(
        f === flow ? [f, 'http://localhost:1', 'c'] : [f, '', ''],
      );
    }
  });

  it('reads the choices current when the event arrives', () => {
    const before = wizardReducer(INITIAL_STATE, { type: 'shipLog', line: 'early', pierPath: KEY_PIER });
    expect(before.flows.key.log).toEqual([]);
    const after = wizardReducer(chosen, { type: 'shipLog', line: 'late', pierPath: KEY_PIER });
    expect(after.flows.key.log).toEqual(['late']);
  });

  it('keeps the last 301 of 400 lines, and the end line drops none', () => {
    let state = chosen;
    for (let i = 1; i <= 400; i++) {
      state = wizardReducer(state, { type: 'shipLog', line: `line ${i}`, pierPath: EXISTING_PIER });
    }
    expect(state.flows.existing.log).toHaveLength(301);
    expect(state.flows.existing.log[0]).toBe('line 100');
    state = wizardReducer(state, { type: 'shipExited', pierPath: EXISTING_PIER });
    expect(state.flows.existing.log).toHaveLength(302);
    expect(state.flows.existing.log[301]).toBe(SERVER_ENDED_LINE);
  });

  it('marks a flow ended only while it boots, and a live one stops being live', () => {
    const idle = wizardReducer(chosen, { type: 'shipExited', pierPath: COMET_PIER });
    expect([idle.flows.comet.ended, idle.error]).toEqual([false, '']);

    let live = wizardReducer(chosen, { type: 'bootStart', flow: 'existing' });
    live = wizardReducer(live, { type: 'shipReady', pierPath: EXISTING_PIER, url: 'http://x' });
    const ended = wizardReducer(live, { type: 'shipExited', pierPath: EXISTING_PIER });
    expect(ended.flows.existing).toMatchObject({ booting: false, ended: true, address: '' });
    expect(ended.error).toBe(SERVER_ENDED_ERROR);
  });
});

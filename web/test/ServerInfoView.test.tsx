import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { ServerInfoView, type ServerInfoViewProps } from '../src/components/ServerInfoView';
import { loom_size_label, serverInfoFields, statusBadge } from '../src/serverInfo';
import type { Refusal, ShipInfo } from '../src/types';
import { advance, freshMock, settle, ship } from './helpers';

const PIER_A = 'C:\\piers\\zod';
const PIER_B = 'C:\\piers\\nec';
const zod = ship({ name: 'zod', pierPath: PIER_A, status: 'running', accessCode: 'lidlut-tabwed' });
const nec = ship({ name: 'nec', pierPath: PIER_B, status: 'stopped' });

let mock: MockBridge;
let clipboard: ReturnType<typeof vi.fn<(text: string) => Promise<void>>>;
function freshActions() {
  return {
    onStop: vi.fn<(pierPath: string) => Promise<Refusal>>(() => Promise.resolve(null)),
    onRestart: vi.fn<(pierPath: string, loom: string) => Promise<Refusal>>(() => Promise.resolve(null)),
    onDelete: vi.fn<(pierPath: string) => Promise<Refusal>>(() => Promise.resolve(null)),
    onRemove: vi.fn<(pierPath: string) => void>(),
  };
}
let actions: ReturnType<typeof freshActions>;

beforeEach(() => {
  vi.useFakeTimers();
  mock = freshMock();
  clipboard = vi.fn<(text: string) => Promise<void>>(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: clipboard }, configurable: true });
  actions = freshActions();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function show(ships: ShipInfo[], extra: Partial<ServerInfoViewProps> = {}) {
  const props = (list: ShipInfo[]) => ({ ships: list, ...actions, checkingUpdate: false, ...extra });
  const view = render(<ServerInfoView {...props(ships)} />);
  await settle();
  return {
    view,
    rerender: async (list: ShipInfo[], more: Partial<ServerInfoViewProps> = {}) => {
      view.rerender(<ServerInfoView {...props(list)} {...more} />);
      await settle();
    },
  };
}

// Found by text rather than by role: the role queries are too slow for tables of cases.
function button(name: string): HTMLButtonElement {
  const found = [...document.querySelectorAll('button')].find((b) => b.textContent === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found;
}

function hasButton(name: string): boolean {
  return [...document.querySelectorAll('button')].some((b) => b.textContent === name);
}

function selector(): HTMLSelectElement {
  return document.querySelector('.server-info-view select') as HTMLSelectElement;
}

async function choose(pierPath: string) {
  fireEvent.change(selector(), { target: { value: pierPath } });
  await settle();
}

function shownTitle(): string | undefined {
  return document.querySelector('.server-info-panel > div > div > div')?.textContent ?? undefined;
}

function headText(): string {
  return document.querySelector('.server-info-panel')?.textContent ?? '';
}

async function click(name: string) {
  fireEvent.click(button(name));
  await settle();
}

describe('field grid', () => {
  it('lists the sixteen fields in order, "--" for what is absent or empty', () => {
    expect(serverInfoFields(ship({ binaryPath: '' }))).toEqual([
      { label: 'Nickname', value: '--' },
      { label: 'Name', value: 'sampel-palnet' },
      { label: 'Azimuth name', value: '--' },
      { label: 'Ship icon', value: '--' },
      { label: 'Pier path', value: 'C:\\piers\\sampel-palnet' },
      { label: 'URL', value: '--' },
      { label: 'Status', value: 'stopped' },
      { label: 'Binary path', value: '--' },
      { label: 'PID', value: '--' },
      { label: 'Loopback port', value: '--' },
      { label: 'Pier size', value: '--' },
      { label: 'Runtime version', value: '--' },
      { label: 'Next Runtime version', value: '--' },
      { label: 'Zuse version', value: '--' },
      { label: 'Conn port', value: '--' },
      { label: 'Loom size', value: '2 GiB (default)' },
    ]);
  });

  it.each([
    { field: 'PID', over: { pid: 0 }, value: '0' },
    { field: 'PID', over: { pid: 4812 }, value: '4812' },
    { field: 'Loopback port', over: { loopbackPort: 12321 }, value: '12321' },
    { field: 'Pier size', over: { pierSizeBytes: 0 }, value: '0 B' },
    { field: 'Pier size', over: { pierSizeBytes: 1610612736 }, value: '1.5 GB' },
    { field: 'Next Runtime version', over: { nextRev: null }, value: '--' },
    { field: 'Next Runtime version', over: { nextRev: '' }, value: '--' },
    { field: 'Next Runtime version', over: { nextRev: '3.2' }, value: '3.2' },
    { field: 'Conn port', over: { connPort: '50210' }, value: '50210' },
    { field: 'Loom size', over: { loomSize: '31' }, value: '2 GiB (default)' },
    { field: 'Loom size', over: { loomSize: '33' }, value: '--loom 33' },
    { field: 'Nickname', over: { nickname: 'Home' }, value: 'Home' },
  ])('$field of $over reads $value', ({ field, over, value }) => {
    const cell = serverInfoFields(ship(over as Partial<ShipInfo>)).find((f) => f.label === field);
    expect(cell?.value).toBe(value);
  });

  it('is drawn label over value', async () => {
    await show([ship({ pid: 0, loomSize: '33' })]);
    const cells = [...document.querySelectorAll('.info-fields > div')].map((cell) =>
      [...cell.children].map((c) => c.textContent),
    );
    expect(cells).toHaveLength(16);
    expect(cells[8]).toEqual(['PID', '0']);
    expect(cells[15]).toEqual(['Loom size', '--loom 33']);
  });
});

describe('loom_size_label', () => {
  it.each([
    [null, '2 GiB (default)'],
    [undefined, '2 GiB (default)'],
    ['', '2 GiB (default)'],
    ['none', '2 GiB (default)'],
    ['31', '2 GiB (default)'],
    ['30', '--loom 30'],
    ['33', '--loom 33'],
    ['35', '--loom 35'],
  ])('%j reads %s', (stored, label) => {
    expect(loom_size_label(stored)).toBe(label);
  });
});

describe('status badge', () => {
  it.each([
    { status: 'booting', label: 'Booting', colours: ['rgb(251, 191, 36)', 'rgb(31, 22, 3)', 'rgb(133, 77, 14)'] },
    { status: 'running', label: 'Running', colours: ['rgb(52, 211, 153)', 'rgb(2, 44, 34)', 'rgb(6, 95, 70)'] },
    { status: 'stopped', label: 'Stopped', colours: ['rgb(148, 163, 184)', 'rgb(17, 24, 39)', 'rgb(51, 65, 85)'] },
    { status: 'crashed', label: 'Crashed', colours: ['rgb(148, 163, 184)', 'rgb(17, 24, 39)', 'rgb(51, 65, 85)'] },
    { status: '', label: '', colours: ['rgb(148, 163, 184)', 'rgb(17, 24, 39)', 'rgb(51, 65, 85)'] },
  ])('$status reads $label', ({ status, label, colours }) => {
    const badge = statusBadge(status);
    const chip = document.createElement('span');
    chip.className = `info-status-badge is-${badge.tone}`;
    document.body.append(chip);
    const look = getComputedStyle(chip);
    expect([badge.label, look.color, look.backgroundColor, look.borderTopColor]).toEqual([label, ...colours]);
    chip.remove();
  });
});

describe('head', () => {
  it('cuts a long name with an ellipsis on one line, as the card does, and keeps it whole in its tooltip', async () => {
    const name = 'é'.repeat(80);
    await show([{ ...nec, nickname: name }]);
    const title = document.querySelector('.info-ship-title') as HTMLElement;
    const card = document.createElement('strong');
    card.className = 'ship-title';
    document.body.append(card);
    const cut = (el: Element) => {
      const look = getComputedStyle(el);
      return [look.overflow, look.textOverflow, look.whiteSpace];
    };
    expect(cut(title)).toEqual(['hidden', 'ellipsis', 'nowrap']);
    expect(cut(title)).toEqual(cut(card));
    expect([title.textContent, title.title]).toEqual([name, name]);
    card.remove();
  });
});

describe('empty list and selection', () => {
  it('shows only the empty block without ships, and keeps working as ships come and go', async () => {
    const { rerender } = await show([]);
    expect(screen.getByText('No servers available')).toBeTruthy();
    expect(screen.getByText('Boot a server first, then its runtime information will appear here.')).toBeTruthy();
    expect(document.querySelectorAll('button')).toHaveLength(0);

    await rerender([nec]);
    expect(shownTitle()).toBe('nec');
    await rerender([]);
    expect(screen.getByText('No servers available')).toBeTruthy();
    await rerender([zod]);
    expect(shownTitle()).toBe('zod');
  });

  it('names each option by nickname, else Azimuth name, else name', async () => {
    const named = [
      ship({ pierPath: 'p1', name: 'a', azimuthName: '~a', nickname: 'Home' }),
      ship({ pierPath: 'p2', name: 'b', azimuthName: '~b' }),
      ship({ pierPath: 'p3', name: 'c' }),
    ];
    await show(named);
    expect([...selector().options].map((o) => [o.textContent, o.value])).toEqual([
      ['Home', 'p1'],
      ['~b', 'p2'],
      ['c', 'p3'],
    ]);
  });

  it('shows the chosen ship, and the first one when the chosen one leaves the list', async () => {
    const { rerender } = await show([zod, nec]);
    expect(shownTitle()).toBe('zod');
    await choose(PIER_B);
    expect(shownTitle()).toBe('nec');
    await rerender([zod]);
    expect(shownTitle()).toBe('zod');
    expect(selector().value).toBe(PIER_A);
  });
});

describe('version query', () => {
  const versionCalls = () => mock.callsOf('conn_get_version').map((c) => c.args.pierPath);

  it('asks once for a running ship when it is shown, and not for a stopped one', async () => {
    const other = { ...zod, pierPath: 'C:\\piers\\bus', name: 'bus' };
    await show([nec, zod, other]);
    expect(versionCalls()).toEqual([]);
    await choose(PIER_A);
    expect(versionCalls()).toEqual([PIER_A]);
    await choose('C:\\piers\\bus');
    expect(versionCalls()).toEqual([PIER_A, 'C:\\piers\\bus']);
  });

  it('asks again when the code or the loom of the running ship changes, not for its status alone', async () => {
    const { rerender } = await show([{ ...zod, status: 'stopped' }]);
    await rerender([zod]);
    expect(versionCalls()).toEqual([]);
    await rerender([{ ...zod, accessCode: 'new-code' }]);
    expect(versionCalls()).toEqual([PIER_A]);
    await rerender([{ ...zod, accessCode: 'new-code', loomSize: '32' }]);
    expect(versionCalls()).toEqual([PIER_A, PIER_A]);
    await rerender([{ ...zod, accessCode: 'new-code', loomSize: '32', runtimeVersion: '3.1' }]);
    expect(versionCalls()).toEqual([PIER_A, PIER_A]);
  });

  it('ignores a failed query', async () => {
    mock.fail('conn_get_version', 'Conn pipe is not available for this ship yet');
    await show([zod]);
    expect(headText()).not.toContain('Conn pipe');
  });
});

describe('access code', () => {
  it('is unavailable without a code', async () => {
    await show([nec]);
    const b = button('Access code unavailable');
    expect([b.disabled, b.title]).toEqual([true, 'Access code not available']);
  });

  it('copies the code and shows it for 15 s after each click, the first timer ending it', async () => {
    await show([zod]);
    const face = () => document.querySelector('.info-access-code') as HTMLButtonElement;
    expect([face().textContent, face().title, face().disabled]).toEqual([
      '🔑 Access Code',
      'Click to copy access code',
      false,
    ]);
    fireEvent.click(face());
    await settle();
    expect(clipboard).toHaveBeenCalledWith('lidlut-tabwed');
    expect(face().textContent).toBe('lidlut-tabwed');
    await advance(10_000);
    fireEvent.click(face());
    await advance(5_000);
    expect(face().textContent).toBe('🔑 Access Code');
  });

  it('shows the code even when the clipboard refuses it', async () => {
    clipboard.mockImplementation(() => Promise.reject(new Error('denied')));
    await show([zod]);
    await click('🔑 Access Code');
    expect(hasButton('lidlut-tabwed')).toBe(true);
  });
});

describe('recode', () => {
  it.each([
    { name: 'a running ship with a code', ship: zod, enabled: true },
    { name: 'a running ship without a code', ship: { ...zod, accessCode: '' }, enabled: false },
    { name: 'a stopped ship with a code', ship: { ...zod, status: 'stopped' }, enabled: false },
  ])('is enabled for $name: $enabled', async ({ ship: s, enabled }) => {
    await show([s]);
    expect(button('Recode').disabled).toBe(!enabled);
  });

  it('reads "Recoding..." and makes the reply the view code', async () => {
    mock.defer('recode');
    await show([zod]);
    await click('Recode');
    expect(button('Recoding...').disabled).toBe(true);
    expect(mock.callsOf('recode').map((c) => c.args)).toEqual([{ pierPath: PIER_A }]);
    mock.pendingCalls('recode')[0].resolve('sorwyl-ratfed');
    await settle();
    await click('🔑 Access Code');
    expect(clipboard).toHaveBeenCalledWith('sorwyl-ratfed');
  });

  it('shows a refusal under the head', async () => {
    mock.fail('recode', 'Conn pipe is not available for this ship yet');
    await show([zod]);
    await click('Recode');
    expect(headText()).toContain('Conn pipe is not available for this ship yet');
    expect(button('Recode').disabled).toBe(false);
  });
});

describe('two-step buttons', () => {
  it.each([
    { status: 'running', disabled: true, remove: 'Stop the server before removing', del: 'Stop the server before deleting' },
    { status: 'stopped', disabled: false, remove: 'Remove from Zorvek without deleting the pier', del: 'Delete the pier from disk' },
    { status: 'booting', disabled: false, remove: 'Remove from Zorvek without deleting the pier', del: 'Delete the pier from disk' },
  ])('remove and delete are disabled=$disabled while $status', async ({ status, disabled, remove, del }) => {
    await show([{ ...nec, status }]);
    expect([button('Remove from Zorvek').disabled, button('Remove from Zorvek').title]).toEqual([disabled, remove]);
    expect([button('Delete pier').disabled, button('Delete pier').title]).toEqual([disabled, del]);
  });

  it.each([
    { idle: 'Remove from Zorvek', armed: 'Click again to remove', background: 'rgb(120, 53, 15)' },
    { idle: 'Delete pier', armed: 'Click again to delete', background: 'rgb(127, 29, 29)' },
  ])('$idle arms for 3 s; a click after that arms it again', async ({ idle, armed, background }) => {
    await show([nec]);
    await click(idle);
    expect(getComputedStyle(button(armed)).backgroundColor).toBe(background);
    await advance(2_999);
    expect(hasButton(armed)).toBe(true);
    await advance(1);
    expect(hasButton(idle)).toBe(true);
    await click(idle);
    expect(hasButton(armed)).toBe(true);
    expect(mock.count('remove_ship') + actions.onDelete.mock.calls.length).toBe(0);
  });

  it('removes on the second click and tells the root only after success', async () => {
    mock.defer('remove_ship');
    await show([nec]);
    await click('Remove from Zorvek');
    await click('Click again to remove');
    expect(hasButton('Remove from Zorvek')).toBe(true);
    expect(mock.callsOf('remove_ship').map((c) => c.args)).toEqual([{ pierPath: PIER_B }]);
    expect(actions.onRemove).not.toHaveBeenCalled();
    mock.pendingCalls('remove_ship')[0].resolve(null);
    await settle();
    expect(actions.onRemove).toHaveBeenCalledWith(PIER_B);
  });

  it('says nothing of a failed remove', async () => {
    mock.fail('remove_ship', `No ship found at ${PIER_B}`);
    await show([nec]);
    await click('Remove from Zorvek');
    await click('Click again to remove');
    expect(actions.onRemove).not.toHaveBeenCalled();
    expect(headText()).not.toContain('No ship found');
  });

  it('deletes the armed pier on the second click', async () => {
    await show([nec]);
    await click('Delete pier');
    await click('Click again to delete');
    expect(actions.onDelete.mock.calls).toEqual([[PIER_B]]);
  });

  it('never deletes another pier than the one armed', async () => {
    const bus = ship({ name: 'bus', pierPath: 'C:\\piers\\bus' });
    const { rerender } = await show([nec, bus]);
    await click('Delete pier');
    await choose('C:\\piers\\bus');
    await click('Delete pier');
    expect(hasButton('Click again to delete')).toBe(true);
    expect(actions.onDelete).not.toHaveBeenCalled();

    // The armed ship leaves the list: the ship shown in its place starts unarmed.
    await rerender([nec]);
    await click('Delete pier');
    await rerender([bus]);
    expect(hasButton('Delete pier')).toBe(true);
    await click('Delete pier');
    expect(actions.onDelete).not.toHaveBeenCalled();
  });

  it('drops an armed remove or delete when the ship starts running', async () => {
    const { rerender } = await show([nec]);
    await click('Remove from Zorvek');
    await click('Delete pier');
    await rerender([{ ...nec, status: 'running' }]);
    expect(button('Remove from Zorvek').disabled).toBe(true);
    expect(button('Delete pier').disabled).toBe(true);
    await rerender([nec]);
    await click('Delete pier');
    await click('Remove from Zorvek');
    expect(actions.onDelete).not.toHaveBeenCalled();
    expect(mock.count('remove_ship')).toBe(0);
  });

  it('stops a running ship on the second click within 3 s', async () => {
    await show([zod]);
    await click('Stop');
    expect(getComputedStyle(button('Click again to stop')).backgroundColor).toBe('rgb(127, 29, 29)');
    await advance(3_000);
    await click('Stop');
    await advance(1_000);
    await click('Click again to stop');
    expect(actions.onStop.mock.calls).toEqual([[PIER_A]]);
    expect(hasButton('Stop')).toBe(true);
  });
});

describe('control row', () => {
  it('restarts a stopped ship with its stored loom, or the one chosen', async () => {
    await show([{ ...nec, loomSize: '33' }]);
    expect(hasButton('Stop')).toBe(false);
    expect(button('8 GiB').getAttribute('aria-pressed')).toBe('true');
    await click('Restart');
    await click('4 GiB');
    await click('Restart');
    expect(actions.onRestart.mock.calls).toEqual([
      [PIER_B, '33'],
      [PIER_B, '32'],
    ]);
  });

  it('shows neither control for a booting ship', async () => {
    await show([{ ...nec, status: 'booting' }]);
    expect(hasButton('Stop') || hasButton('Restart')).toBe(false);
    expect(document.querySelector('.loom-selector')).toBeNull();
  });
});

describe('a refused stop, restart or delete', () => {
  const errors = () => [...document.querySelectorAll('.server-info-panel .info-error')].map((e) => e.textContent);

  // [action, the ship, the buttons pressed, the core's refusal]
  it.each([
    ['onDelete', nec, ['Delete pier', 'Click again to delete'], `Refusing to delete ${PIER_B}: it is not a pier (it holds no .urb folder)`],
    ['onStop', zod, ['Stop', 'Click again to stop'], 'Failed to kill process 4812: Operation not permitted'],
    ['onRestart', nec, ['Restart'], `Pier not found at ${PIER_B}`],
  ] as const)('%s: the core\'s refusal shows in the panel, word for word, until one goes through', async (action, shown, presses, refusal) => {
    const press = async () => {
      for (const name of presses) await click(name);
    };
    const { rerender } = await show([shown]);
    actions[action].mockResolvedValue(refusal);
    await press();
    expect(errors()).toEqual([refusal]);
    expect(screen.getByRole('alert').textContent).toBe(refusal);
    // The list read after the refusal changes nothing in the record: the text stays.
    await rerender([{ ...shown }]);
    expect(errors()).toEqual([refusal]);
    actions[action].mockResolvedValue(null);
    await press();
    expect(errors()).toEqual([]);
  });
});

describe('runtime update', () => {
  const done = (pier_path: string, success: boolean, error: string | null = null) =>
    act(() => mock.emit('runtime-update-done', { pier_path, success, error }));

  it('reads "Updating…" until the done event, then "Updated ✓" for 5 s', async () => {
    await show([zod]);
    const b = button('Update Runtime');
    expect(b.title).toBe('Run .run next to update the urbit runtime');
    await click('Update Runtime');
    expect(mock.callsOf('runtime_update').map((c) => c.args)).toEqual([{ pierPath: PIER_A }]);
    expect(button('Updating…').disabled).toBe(true);
    done(PIER_B, true);
    await settle();
    expect(hasButton('Updating…')).toBe(true);
    done(PIER_A, true);
    await settle();
    expect(button('Updated ✓').disabled).toBe(false);
    await advance(4_999);
    expect(hasButton('Updated ✓')).toBe(true);
    await advance(1);
    expect(hasButton('Update Runtime')).toBe(true);
  });

  it.each([
    { error: null, text: 'Runtime update failed' },
    { error: 'next failed with exit code 1', text: 'next failed with exit code 1' },
  ])('shows a failed run: $text', async ({ error, text }) => {
    await show([zod]);
    await click('Update Runtime');
    done(PIER_A, false, error);
    await settle();
    expect(headText()).toContain(text);
    await click('Update Runtime');
    expect(headText()).not.toContain(text);
  });

  it('shows a refusal and lets the user try again', async () => {
    mock.fail('runtime_update', `Maintenance already running for ${PIER_A}`);
    await show([zod]);
    await click('Update Runtime');
    expect(headText()).toContain(`Maintenance already running for ${PIER_A}`);
    expect(button('Update Runtime').disabled).toBe(false);
  });

  it('stays with the updated pier when another ship is shown meanwhile', async () => {
    await show([zod, nec]);
    await click('Update Runtime');
    await choose(PIER_B);
    expect(button('Update Runtime').disabled).toBe(false);
    done(PIER_A, false, 'Download failed');
    await settle();
    expect(headText()).not.toContain('Download failed');
    await choose(PIER_A);
    expect(hasButton('Update Runtime')).toBe(true);
    expect(headText()).toContain('Download failed');
  });

  it('ends the update of a pier shown again after its done event', async () => {
    await show([zod, nec]);
    await click('Update Runtime');
    await choose(PIER_B);
    done(PIER_A, true);
    await choose(PIER_A);
    expect(hasButton('Updated ✓')).toBe(true);
    await advance(5_000);
    expect(hasButton('Update Runtime')).toBe(true);
  });
});

describe('logs folder', () => {
  it('opens the folder and shows a refusal beside the button, cleared by the next try', async () => {
    mock.fail('open_ship_logs_folder', 'Could not open the logs folder');
    await show([zod]);
    await click('Open Logs Folder');
    expect(mock.callsOf('open_ship_logs_folder').map((c) => c.args)).toEqual([{}]);
    expect(screen.getByText('Could not open the logs folder')).toBeTruthy();
    mock.reply('open_ship_logs_folder', null);
    await click('Open Logs Folder');
    expect(screen.queryByText('Could not open the logs folder')).toBeNull();
  });
});

describe('icon box', () => {
  const picture = () => document.querySelector('.info-icon-box img') as HTMLImageElement | null;
  const box = () => document.querySelector('.info-icon-box') as HTMLElement;

  it('renders the sigil at 72 px and shows it, "..." meanwhile', async () => {
    mock.defer('render_sigil');
    await show([{ ...zod, azimuthName: ' ~zod ' }]);
    expect(box().textContent).toBe('...');
    expect(box().title).toBe(' ~zod ');
    expect(mock.callsOf('render_sigil').map((c) => c.args)).toEqual([
      { patp: '~zod', icon: true, size: 72, margin: false },
    ]);
    mock.pendingCalls('render_sigil')[0].resolve('<svg id="s"/>');
    await settle();
    expect(picture()?.getAttribute('src')).toBe(
      `data:image/svg+xml;charset=utf-8,${encodeURIComponent('<svg id="s"/>')}`,
    );
    expect(picture()?.alt).toBe(' ~zod  sigil');
  });

  it.each([
    { name: 'a page icon', icon: '/icons/rocket ship.svg', src: '/icons/rocket%20ship.svg' },
    { name: 'another site', icon: 'https://tracker.example/p.svg', src: null },
    { name: 'a blank icon', icon: '   ', src: null },
  ])('shows $name as the picture or falls back to the placeholder', async ({ icon, src }) => {
    await show([{ ...nec, shipIcon: icon }]);
    expect(picture()?.getAttribute('src') ?? null).toBe(src);
    if (src) expect(picture()?.alt).toBe('Ship icon');
    else expect(box().textContent).toBe('🛸');
    expect(box().title).toBe('Urbit ship');
  });

  it('shows the placeholder when the sigil fails', async () => {
    mock.fail('render_sigil', 'bad name');
    await show([{ ...zod, azimuthName: '~zod' }]);
    expect(box().textContent).toBe('🛸');
  });
});

describe('Check for Updates button', () => {
  it('is shown only when the root hands over the check', async () => {
    await show([zod]);
    expect(hasButton('Check for Updates')).toBe(false);
  });

  it.each([
    { checking: false, label: 'Check for Updates', disabled: false },
    { checking: true, label: 'Checking…', disabled: true },
  ])('reads $label while checking is $checking', async ({ checking, label, disabled }) => {
    const onCheck = vi.fn();
    await show([zod], { onCheckForUpdates: onCheck, checkingUpdate: checking });
    const b = button(label);
    expect(b.disabled).toBe(disabled);
    fireEvent.click(b);
    expect(onCheck).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });
});

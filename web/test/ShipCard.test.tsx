import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { ShipCard, type ShipCardProps } from '../src/components/ShipCard';
import { SHIP_ICON_CACHE_KEY } from '../src/shipIcon';
import type { Refusal, ShipInfo } from '../src/types';
import { advance, freshMock, settle, ship } from './helpers';

vi.mock('../src/components/SchedulePanel', () => ({
  SchedulePanel: ({ ship }: { ship: ShipInfo }) => <div data-testid="schedule-panel">{ship.pierPath}</div>,
}));

const PIER = 'C:\\piers\\zod';
const OTHER = 'C:\\piers\\nec';

let mock: MockBridge;
let props: ShipCardProps;
let onStop: Mock<() => Promise<Refusal>>;
let onRestart: Mock<(loom: string) => Promise<Refusal>>;
let clipboard: { writeText: Mock<(text: string) => Promise<void>> };

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  mock = freshMock();
  onStop = vi.fn<() => Promise<Refusal>>(() => Promise.resolve(null));
  onRestart = vi.fn<(loom: string) => Promise<Refusal>>(() => Promise.resolve(null));
  clipboard = { writeText: vi.fn((_text: string) => Promise.resolve()) };
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mount(overrides: Partial<ShipInfo> = {}, logs: readonly string[] = []) {
  props = { ship: ship({ pierPath: PIER, ...overrides }), logs, onStop, onRestart };
  const view = render(<ShipCard {...props} />);
  await settle();
  return {
    /** Hands the card a re-read record, as the page root does. */
    async reread(next: Partial<ShipInfo>) {
      props = { ...props, ship: { ...props.ship, ...next } };
      view.rerender(<ShipCard {...props} />);
      await settle();
    },
  };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const queryButton = (name: string | RegExp) => screen.queryByRole('button', { name });
const text = (selector: string) => document.querySelector(selector)?.textContent;
const codeButton = () => document.querySelector('.access-code') as HTMLButtonElement;
const iconBox = () => document.querySelector('.ship-icon') as HTMLElement;
const iconImg = () => iconBox().querySelector('img');

describe('title', () => {
  it.each([
    [{ nickname: '  Home  ', azimuthName: '~zod', name: 'zod' }, 'Home', '~zod'],
    [{ nickname: 'Home', azimuthName: '', name: 'zod' }, 'Home', null],
    [{ nickname: '   ', azimuthName: '~zod', name: 'zod' }, '~zod', null],
    [{ nickname: '', azimuthName: '~zod', name: 'zod' }, '~zod', null],
    [{ nickname: '', azimuthName: '', name: 'zod' }, 'zod', null],
  ])('%j shows %j over %j', async (fields, title, subtitle) => {
    await mount(fields);
    expect(text('.ship-title')).toBe(title);
    expect(text('.ship-subtitle') ?? null).toBe(subtitle);
  });
});

describe('status and web interface', () => {
  it.each([
    ['booting', 'http://localhost:8080', '⏳ Booting', 'rgb(245, 158, 11)', 'Waiting for web interface…'],
    ['running', 'http://localhost:8080', '● Running', 'rgb(16, 185, 129)', 'Open Landscape →'],
    ['running', 'HTTPS://zod.example/apps', '● Running', 'rgb(16, 185, 129)', 'Open Landscape →'],
    ['running', '', '● Running', 'rgb(16, 185, 129)', 'Not running'],
    ['stopped', 'http://localhost:8080', '○ Stopped', 'rgb(107, 114, 128)', 'Not running'],
    ['crashed', '', 'crashed', 'rgb(107, 114, 128)', 'Not running'],
  ])('%s with %j: %s, %s', async (status, url, label, colour, web) => {
    await mount({ status, url });
    const chip = document.querySelector('.ship-status') as HTMLElement;
    expect([chip.textContent, getComputedStyle(chip).color]).toEqual([label, colour]);
    const actions = document.querySelector('.ship-actions') as HTMLElement;
    expect(actions.textContent).toContain(web);
  });

  it('opens the web address with the system handler', async () => {
    await mount({ status: 'running', url: 'http://localhost:8080' });
    fireEvent.click(button('Open Landscape →'));
    await settle();
    expect(mock.callsOf('plugin:opener|open_url').map((c) => c.args)).toEqual([
      { url: 'http://localhost:8080' },
    ]);
  });

  it.each(['file:///C:/Windows/System32/calc.exe', 'javascript:alert(1)', 'ms-settings:', 'http:/x', 'localhost:8080'])(
    'never offers the address %j from runtime output to the opener',
    async (url) => {
      await mount({ status: 'running', url });
      expect(queryButton('Open Landscape →')).toBeNull();
      expect(text('.ship-actions')).toContain('Not running');
    },
  );
});

describe('pier size', () => {
  it.each([
    [null, 'Pier size --'],
    [0, 'Pier size 0 B'],
    [2048, 'Pier size 2 KB'],
    [1048576, 'Pier size 1.0 MB'],
  ])('%j reads %j', async (bytes, shown) => {
    await mount({ pierSizeBytes: bytes });
    expect(text('.pier-size > span')).toBe(shown);
  });

  it('refreshes on request, showing the reply, and ignores a refusal', async () => {
    mock.defer('refresh_ship_size_command');
    await mount({ pierSizeBytes: 1024 });
    fireEvent.click(button('Refresh'));
    expect((button('Refreshing...') as HTMLButtonElement).disabled).toBe(true);
    const [call] = mock.pendingCalls('refresh_ship_size_command');
    expect(call.args).toEqual({ pierPath: PIER });
    call.resolve(3 * 1048576);
    await settle();
    expect(text('.pier-size > span')).toBe('Pier size 3.0 MB');

    mock.fail('refresh_ship_size_command', 'Pier not found');
    fireEvent.click(button('Refresh'));
    await settle();
    expect(text('.pier-size > span')).toBe('Pier size 3.0 MB');
    expect(button('Refresh')).toBeTruthy();
  });

  it('takes ship-size-updated for its own pier only, ending a refresh', async () => {
    mock.defer('refresh_ship_size_command');
    const card = await mount({ pierSizeBytes: 1024 });
    fireEvent.click(button('Refresh'));
    mock.emit('ship-size-updated', { pierPath: OTHER, pierSizeBytes: 5 });
    await settle();
    expect([text('.pier-size > span'), !!queryButton('Refreshing...')]).toEqual(['Pier size 1 KB', true]);
    mock.emit('ship-size-updated', { pierPath: PIER, pierSizeBytes: 512 });
    await settle();
    expect([text('.pier-size > span'), !!queryButton('Refresh')]).toEqual(['Pier size 512 B', true]);

    await card.reread({ pierSizeBytes: 1536 });
    expect(text('.pier-size > span')).toBe('Pier size 2 KB');
    await card.reread({ pierSizeBytes: null });
    expect(text('.pier-size > span')).toBe('Pier size --');
  });

  it('follows the pier when the record changes, and lets go of the event when it goes', async () => {
    const card = await mount();
    expect(mock.listenerCount('ship-size-updated')).toBe(1);
    await card.reread({ pierPath: OTHER });
    expect(mock.listenerCount('ship-size-updated')).toBe(1);
    mock.emit('ship-size-updated', { pierPath: PIER, pierSizeBytes: 5 });
    mock.emit('ship-size-updated', { pierPath: OTHER, pierSizeBytes: 7 });
    await settle();
    expect(text('.pier-size > span')).toBe('Pier size 7 B');
    cleanup();
    expect(mock.listenerCount('ship-size-updated')).toBe(0);
  });
});

describe('access code', () => {
  const face = () => [codeButton().textContent, codeButton().title, codeButton().disabled];

  it.each([
    [{ status: 'running', accessCode: '' }, ['Get Access Code', 'Request the access code from dojo', false]],
    [{ status: 'running', accessCode: 'lidlut-tabwed' }, ['🔑 Access Code', 'Click to copy access code', false]],
    [{ status: 'stopped', accessCode: 'lidlut-tabwed' }, ['🔑 Access Code', 'Click to copy access code', false]],
    [{ status: 'stopped', accessCode: '' }, ['🔑 Access Code', 'Access code not yet available', true]],
    [{ status: 'booting', accessCode: '' }, ['🔑 Access Code', 'Access code not yet available', true]],
  ])('%j offers %j', async (fields, expected) => {
    await mount(fields);
    expect(face()).toEqual(expected);
  });

  it('requests a code, shows a refusal in the error box, and offers the request again', async () => {
    mock.defer('request_access_code');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount({ status: 'running' });
    fireEvent.click(codeButton());
    expect(face()).toEqual(['Getting...', 'Request the access code from dojo', true]);
    const [call] = mock.pendingCalls('request_access_code');
    expect(call.args).toEqual({ pierPath: PIER });
    call.reject('Loopback dojo port is not available for this ship yet');
    await settle();
    expect(text('.card-error')).toBe('Loopback dojo port is not available for this ship yet');
    expect(error).toHaveBeenCalledWith(
      'request_access_code failed:',
      'Loopback dojo port is not available for this ship yet',
    );
    expect(face()).toEqual(['Get Access Code', 'Request the access code from dojo', false]);

    // The next request clears the old error.
    fireEvent.click(codeButton());
    expect(document.querySelector('.card-error')).toBeNull();
  });

  it.each([
    ['the code arrives', { accessCode: 'lidlut-tabwed' }, '🔑 Access Code'],
    ['the ship stops', { status: 'stopped' }, '🔑 Access Code'],
  ])('ends "Getting..." when %s', async (_what, next, label) => {
    const card = await mount({ status: 'running' });
    fireEvent.click(codeButton());
    await settle();
    expect(codeButton().textContent).toBe('Getting...');
    await card.reread(next);
    expect(codeButton().textContent).toBe(label);
  });

  it('clears a refusal when the ship stops', async () => {
    mock.fail('request_access_code', 'Ship must be running to request an access code');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const card = await mount({ status: 'running' });
    fireEvent.click(codeButton());
    await settle();
    expect(text('.card-error')).toBe('Ship must be running to request an access code');
    await card.reread({ status: 'stopped' });
    expect(document.querySelector('.card-error')).toBeNull();
  });

  it('copies and shows the code for 15 s after each click, the first timer hiding it', async () => {
    clipboard.writeText.mockImplementation(() => Promise.reject(new Error('not allowed')));
    await mount({ status: 'stopped', accessCode: 'lidlut-tabwed' });
    fireEvent.click(codeButton());
    await settle();
    expect(clipboard.writeText).toHaveBeenCalledWith('lidlut-tabwed');
    expect(codeButton().textContent).toBe('lidlut-tabwed');
    await advance(10_000);
    fireEvent.click(codeButton());
    await advance(4_999);
    expect(codeButton().textContent).toBe('lidlut-tabwed');
    await advance(1);
    expect(codeButton().textContent).toBe('🔑 Access Code');
    expect(clipboard.writeText).toHaveBeenCalledTimes(2);
  });

  it('shows the code even without a clipboard', async () => {
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    await mount({ status: 'running', accessCode: 'lidlut-tabwed' });
    fireEvent.click(codeButton());
    await settle();
    expect(codeButton().textContent).toBe('lidlut-tabwed');
  });
});

describe('stop', () => {
  it('arms on the first click, stops on the second within 3 s', async () => {
    await mount({ status: 'running' });
    fireEvent.click(button('Stop'));
    expect(getComputedStyle(button('Click again to stop')).backgroundColor).toBe('rgb(127, 29, 29)');
    await advance(2_999);
    fireEvent.click(button('Click again to stop'));
    expect(onStop).toHaveBeenCalledTimes(1);
    expect(button('Stop')).toBeTruthy();
  });

  it('disarms itself 3 s after the click, so a late second click arms again', async () => {
    await mount({ status: 'running' });
    fireEvent.click(button('Stop'));
    await advance(3_000);
    expect(button('Stop')).toBeTruthy();
    fireEvent.click(button('Stop'));
    expect(onStop).not.toHaveBeenCalled();
    expect(button('Click again to stop')).toBeTruthy();
  });

  it('does not carry an armed stop over to another pier', async () => {
    const card = await mount({ status: 'running' });
    fireEvent.click(button('Stop'));
    await card.reread({ pierPath: OTHER });
    fireEvent.click(button('Stop'));
    expect(onStop).not.toHaveBeenCalled();
  });

  it.each([
    ['running', true, false],
    ['stopped', false, true],
    ['booting', false, false],
    ['crashed', false, false],
  ])('a %s ship shows Stop: %s, Restart and loom: %s', async (status, stop, restart) => {
    await mount({ status });
    expect(!!queryButton('Stop')).toBe(stop);
    expect(!!queryButton('Restart')).toBe(restart);
    expect(!!screen.queryByText('Server Memory Size (Loom)')).toBe(restart);
  });
});

describe('a refused stop or restart', () => {
  const errors = () => [...document.querySelectorAll('.card-error')].map((e) => e.textContent);

  // [action, status, the button pressed (twice for an armed one), the core's refusal]
  it.each([
    ['stop', 'running', ['Stop', 'Click again to stop'], 'Failed to kill process 4812: Operation not permitted'],
    ['restart', 'stopped', ['Restart'], 'Pier not found at C:\\piers\\zod'],
  ] as const)('shows the core\'s %s refusal in the card, word for word, until one goes through', async (action, status, presses, refusal) => {
    const press = async () => {
      for (const name of presses) fireEvent.click(button(name));
      await settle();
    };
    const handler = action === 'stop' ? onStop : onRestart;
    const card = await mount({ status });
    handler.mockResolvedValue(refusal);
    await press();
    expect(errors()).toEqual([refusal]);
    expect(screen.getByRole('alert').textContent).toBe(refusal);
    // It stays while nothing has gone through: a re-read, another refusal.
    await card.reread({ name: 'zod' });
    await press();
    expect(errors()).toEqual([refusal]);
    handler.mockResolvedValue(null);
    await press();
    expect(errors()).toEqual([]);
  });

  it('is shown beside a refused code request, each in its own box', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.fail('request_access_code', 'Loopback dojo port is not available');
    onStop.mockResolvedValue('Failed to kill process 4812: Operation not permitted');
    await mount({ status: 'running' });
    fireEvent.click(codeButton());
    fireEvent.click(button('Stop'));
    fireEvent.click(button('Click again to stop'));
    await settle();
    expect(errors()).toEqual(['Failed to kill process 4812: Operation not permitted', 'Loopback dojo port is not available']);
  });
});

describe('restart with a loom size', () => {
  const chosen = () =>
    [...document.querySelectorAll('.loom-selector button[aria-pressed="true"]')].map((b) => b.textContent);

  it.each([
    ['31', '2 GiB (default)', 'none'],
    ['', '2 GiB (default)', 'none'],
    [null, '2 GiB (default)', 'none'],
    ['29', '2 GiB (default)', 'none'],
    ['big', '2 GiB (default)', 'none'],
    ['30', '1 GiB', '30'],
    ['34', '16 GiB', '34'],
  ])('stored %j highlights %s and restarts with %j', async (loomSize, label, sent) => {
    await mount({ status: 'stopped', loomSize });
    expect(chosen()).toEqual([label]);
    fireEvent.click(button('Restart'));
    expect(onRestart.mock.calls).toEqual([[sent]]);
  });

  it('keeps the choice over an unchanged re-read and follows a changed loom size', async () => {
    const card = await mount({ status: 'stopped', loomSize: '32' });
    fireEvent.click(button('8 GiB'));
    await card.reread({ name: 'zod' });
    expect(chosen()).toEqual(['8 GiB']);
    await card.reread({ loomSize: '30' });
    expect(chosen()).toEqual(['1 GiB']);
    fireEvent.click(button('Restart'));
    fireEvent.click(button('Restart'));
    expect(onRestart.mock.calls).toEqual([['30'], ['30']]);
  });
});

describe('nickname editor', () => {
  const field = () => screen.getByPlaceholderText('Server nickname') as HTMLInputElement;

  it('saves the text as typed and closes on success', async () => {
    mock.defer('set_server_nickname');
    await mount({ nickname: 'Old' });
    fireEvent.click(button('...'));
    expect([field().value, field().maxLength]).toEqual(['Old', 80]);
    fireEvent.change(field(), { target: { value: '  New name ' } });
    fireEvent.click(button('Save'));
    expect((button('Saving...') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Cancel') as HTMLButtonElement).disabled).toBe(true);
    const [call] = mock.pendingCalls('set_server_nickname');
    expect(call.args).toEqual({ pierPath: PIER, nickname: '  New name ' });
    call.resolve(null);
    await settle();
    expect(screen.queryByPlaceholderText('Server nickname')).toBeNull();
  });

  it('keeps the editor open with the typed text and the refusal in red', async () => {
    mock.fail('set_server_nickname', 'No server found at that path');
    await mount();
    fireEvent.click(button('...'));
    fireEvent.change(field(), { target: { value: 'Mine' } });
    fireEvent.click(button('Save'));
    await settle();
    expect(field().value).toBe('Mine');
    expect(getComputedStyle(screen.getByText('No server found at that path')).color).toBe('rgb(239, 68, 68)');
    expect(button('Save')).toBeTruthy();
  });

  it('keeps an open editor over an unchanged re-read and closes it when the nickname changes', async () => {
    const card = await mount({ nickname: 'Old' });
    fireEvent.click(button('...'));
    fireEvent.change(field(), { target: { value: 'Typing' } });
    await card.reread({ pierSizeBytes: 10 });
    expect(field().value).toBe('Typing');
    await card.reread({ nickname: 'Elsewhere' });
    expect(screen.queryByPlaceholderText('Server nickname')).toBeNull();
    fireEvent.click(button('...'));
    expect(field().value).toBe('Elsewhere');
  });

  it('resets the text on cancel and on every toggle', async () => {
    await mount({ nickname: 'Old' });
    fireEvent.click(button('...'));
    fireEvent.change(field(), { target: { value: 'Draft' } });
    fireEvent.click(button('Cancel'));
    fireEvent.click(button('...'));
    expect(field().value).toBe('Old');
    fireEvent.change(field(), { target: { value: 'Draft' } });
    fireEvent.click(button('...'));
    fireEvent.click(button('...'));
    expect(field().value).toBe('Old');
  });
});

describe('icon box, icon cache and sigil', () => {
  const cache = () => JSON.parse(localStorage.getItem(SHIP_ICON_CACHE_KEY) ?? 'null');

  it.each([
    ['no icon, no name', {}, '🛸'],
    ['a blank icon, no name', { shipIcon: '   ' }, '🛸'],
  ])('%s shows the placeholder', async (_what, fields, shown) => {
    await mount(fields);
    expect([iconBox().textContent, iconBox().title]).toEqual([shown, 'Urbit ship']);
    expect(mock.count('render_sigil')).toBe(0);
  });

  it('shows "..." while the sigil renders, then the sigil as a picture only', async () => {
    mock.defer('render_sigil');
    await mount({ azimuthName: '~zod' });
    expect(iconBox().textContent).toBe('...');
    const [call] = mock.pendingCalls('render_sigil');
    expect(call.args).toEqual({ patp: '~zod', icon: true, size: 108, margin: false });
    call.resolve('<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>');
    await settle();
    expect(iconImg()?.getAttribute('src')).toMatch(/^data:image\/svg\+xml;charset=utf-8,%3Csvg%20/);
    expect(iconImg()?.alt).toBe('~zod sigil');
    expect(document.querySelector('.ship-card svg, .ship-card script')).toBeNull();
  });

  it('shows the placeholder when the sigil is refused', async () => {
    mock.fail('render_sigil', 'unknown phoneme abc');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount({ azimuthName: '~abc' });
    expect(iconBox().textContent).toBe('🛸');
    expect(error).toHaveBeenCalledWith('render_sigil failed:', 'unknown phoneme abc');
  });

  it('shows the record icon URI-encoded and copies it into the cache', async () => {
    await mount({ shipIcon: ' /my icons/1F680.svg ', azimuthName: '~zod' });
    expect([iconImg()?.getAttribute('src'), iconImg()?.alt]).toEqual([
      '/my%20icons/1F680.svg',
      '~zod custom icon',
    ]);
    expect(cache()).toEqual({ [PIER]: '/my icons/1F680.svg' });
  });

  it('shows the cached icon of a record without one', async () => {
    localStorage.setItem(SHIP_ICON_CACHE_KEY, JSON.stringify({ [PIER]: '/2B50.svg' }));
    await mount({ shipIcon: '  ' });
    expect([iconImg()?.getAttribute('src'), iconImg()?.alt]).toEqual(['/2B50.svg', 'Custom ship icon']);
  });

  it.each([
    'https://tracker.example/pixel.svg',
    '//tracker.example/pixel.svg',
    'javascript:alert(1)',
    'data:image/svg+xml,<svg onload=alert(1)>',
  ])('falls back to the sigil for the icon %j, which is not a page file', async (shipIcon) => {
    mock.reply('render_sigil', '<svg/>');
    await mount({ shipIcon, azimuthName: '~zod' });
    expect(iconImg()?.getAttribute('src')).toMatch(/^data:image\/svg\+xml;charset=utf-8,/);
  });

  it('falls back to the sigil when the icon picture fails, until the icon changes', async () => {
    mock.reply('render_sigil', '<svg/>');
    const card = await mount({ shipIcon: '/missing.svg', azimuthName: '~zod' });
    fireEvent.error(iconImg()!);
    await settle();
    expect(iconImg()?.alt).toBe('~zod sigil');
    await card.reread({ shipIcon: '/1F680.svg' });
    expect(iconImg()?.getAttribute('src')).toBe('/1F680.svg');
  });
});

describe('icon picker', () => {
  const dialog = () => screen.queryByRole('dialog', { name: 'Choose Server Icon' });
  const tiles = () =>
    [...document.querySelectorAll('.icon-tile')].map((t) => [
      t.textContent,
      (t as HTMLElement).title,
      t.getAttribute('aria-pressed'),
    ]);

  it('loads the list on first opening and marks the current icon', async () => {
    mock.defer('list_public_svg_icons');
    await mount({ shipIcon: '/2B50.svg' });
    fireEvent.click(button('Icon'));
    expect(screen.getByText('Loading SVG icons...')).toBeTruthy();
    expect((button('Reload') as HTMLButtonElement).disabled).toBe(true);
    mock.pendingCalls('list_public_svg_icons')[0].resolve(['/1F680.svg', '/2B50.svg', '/deep/dir/23F1.svg']);
    await settle();
    expect(tiles()).toEqual([
      ['1F680.svg', '/1F680.svg', 'false'],
      ['2B50.svg', '/2B50.svg', 'true'],
      ['23F1.svg', '/deep/dir/23F1.svg', 'false'],
    ]);
    fireEvent.click(button('Close'));
    fireEvent.click(button('Icon'));
    expect(mock.count('list_public_svg_icons')).toBe(1);
  });

  it('chooses a tile: shown at once, cached and stored', async () => {
    mock.reply('list_public_svg_icons', ['/1F680.svg']);
    await mount();
    fireEvent.click(button('Icon'));
    await settle();
    fireEvent.click(button(/1F680\.svg/));
    await settle();
    expect(dialog()).toBeNull();
    expect(iconImg()?.getAttribute('src')).toBe('/1F680.svg');
    expect(JSON.parse(localStorage.getItem(SHIP_ICON_CACHE_KEY)!)).toEqual({ [PIER]: '/1F680.svg' });
    expect(mock.callsOf('set_ship_icon').map((c) => c.args)).toEqual([{ pierPath: PIER, shipIcon: '/1F680.svg' }]);
  });

  it('"Use Urbit Sigil" forgets the cached icon, stores an empty one and shows the sigil at once', async () => {
    mock.reply('render_sigil', '<svg/>');
    localStorage.setItem(SHIP_ICON_CACHE_KEY, JSON.stringify({ [PIER]: '/2B50.svg', [OTHER]: '/1F680.svg' }));
    await mount({ azimuthName: '~zod' });
    fireEvent.click(button('Icon'));
    fireEvent.click(button('Use Urbit Sigil'));
    await settle();
    expect(iconImg()?.alt).toBe('~zod sigil');
    expect(JSON.parse(localStorage.getItem(SHIP_ICON_CACHE_KEY)!)).toEqual({ [OTHER]: '/1F680.svg' });
    expect(mock.callsOf('set_ship_icon').map((c) => c.args)).toEqual([{ pierPath: PIER, shipIcon: '' }]);
  });

  it('keeps the chosen icon when the store refuses it, writing to the console only', async () => {
    mock.reply('list_public_svg_icons', ['/1F680.svg']).fail('set_ship_icon', 'No server found at that path');
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount();
    fireEvent.click(button('Icon'));
    await settle();
    fireEvent.click(button(/1F680\.svg/));
    await settle();
    expect(iconImg()?.getAttribute('src')).toBe('/1F680.svg');
    expect(error).toHaveBeenCalledWith('set_ship_icon failed:', 'No server found at that path');
    expect(document.querySelector('.card-error')).toBeNull();
  });

  it('shows a refused or empty list, and loads again on the next opening', async () => {
    mock.fail('list_public_svg_icons', 'Permission denied');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount();
    fireEvent.click(button('Icon'));
    await settle();
    expect(getComputedStyle(screen.getByText('Permission denied')).color).toBe('rgb(239, 68, 68)');
    expect(screen.getByText('No SVG icons found in public.')).toBeTruthy();
    mock.reply('list_public_svg_icons', []);
    fireEvent.click(button('Reload'));
    await settle();
    expect(screen.queryByText('Permission denied')).toBeNull();
    fireEvent.click(button('Close'));
    fireEvent.click(button('Icon'));
    await settle();
    expect(mock.count('list_public_svg_icons')).toBe(3);
  });

  it('closes on the backdrop but not on a click inside the dialog', async () => {
    await mount();
    fireEvent.click(button('Icon'));
    await settle();
    fireEvent.click(dialog()!);
    expect(dialog()).toBeTruthy();
    fireEvent.click(document.querySelector('.icon-picker')!);
    expect(dialog()).toBeNull();
  });
});

describe('panels', () => {
  const open = () => [...document.querySelectorAll('.panel-buttons button')].map((b) => b.textContent);

  it('opens one panel at a time and discards a panel when it closes', async () => {
    await mount({ status: 'running' }, ['[zorvek] booted', '~zod:dojo>']);
    expect(open()).toEqual(['Terminal ▼', 'Memory Ops ▼', 'Maintenance Scheduler ▼']);
    fireEvent.click(button('Terminal ▼'));
    expect(document.querySelector('.log-view')?.textContent).toBe('[zorvek] booted~zod:dojo>');
    fireEvent.click(button('Memory Ops ▼'));
    expect(open()).toEqual(['Terminal ▼', 'Memory Ops ▲', 'Maintenance Scheduler ▼']);
    expect(document.querySelector('.log-view')).toBeNull();
    expect(mock.listenerCount('memory-op-done')).toBe(1);
    fireEvent.click(button('Maintenance Scheduler ▼'));
    await settle();
    expect(screen.getByTestId('schedule-panel').textContent).toBe(PIER);
    expect(mock.listenerCount('memory-op-done')).toBe(0);
    fireEvent.click(button('Maintenance Scheduler ▲'));
    expect(open()).toEqual(['Terminal ▼', 'Memory Ops ▼', 'Maintenance Scheduler ▼']);
    expect(screen.queryByTestId('schedule-panel')).toBeNull();
  });

  it('shows a reopened Memory Ops panel idle, whatever ran before', async () => {
    mock.defer('pack_ship');
    await mount({ status: 'running' });
    fireEvent.click(button('Memory Ops ▼'));
    await settle();
    fireEvent.click(document.querySelector('.memory-op-row button')!);
    expect(document.querySelectorAll('.memory-banner')).toHaveLength(1);
    fireEvent.click(button('Memory Ops ▲'));
    fireEvent.click(button('Memory Ops ▼'));
    await settle();
    expect(document.querySelectorAll('.memory-banner')).toHaveLength(0);
    const disabled = [...document.querySelectorAll('.memory-op-row button')].map((b) => (b as HTMLButtonElement).disabled);
    expect(disabled).toEqual([false, false, false, false, false]);
  });

  it('keeps the open panel over a re-read', async () => {
    const card = await mount({ status: 'running' });
    fireEvent.click(button('Terminal ▼'));
    await card.reread({ status: 'stopped' });
    expect(open()[0]).toBe('Terminal ▲');
  });
});

describe('in the card grid', () => {
  it('keeps an armed stop and a running operation with their pier when the order changes', async () => {
    const { ServersView } = await import('../src/components/ServersView');
    const stops: string[] = [];
    const zod = ship({ name: 'zod', pierPath: PIER, status: 'running' });
    const nec = ship({ name: 'nec', pierPath: OTHER, status: 'running' });
    const grid = (ships: ShipInfo[]) => (
      <ServersView ships={ships} logs={new Map()} onStop={async (p) => {
          stops.push(p);
          return null;
        }}
        onRestart={async () => null}
      />
    );
    mock.defer('pack_ship');
    const view = render(grid([zod, nec]));
    await settle();
    const cardOf = (pier: string) =>
      [...document.querySelectorAll('.ship-card')].find((c) => c.getAttribute('data-pier') === pier)!;
    const within = (pier: string, name: string) =>
      [...cardOf(pier).querySelectorAll('button')].find((b) => b.textContent === name)!;

    fireEvent.click(within(PIER, 'Stop'));
    fireEvent.click(within(PIER, 'Memory Ops ▼'));
    await settle();
    fireEvent.click(cardOf(PIER).querySelector('.memory-op-row button')!);

    view.rerender(grid([nec, zod]));
    await settle();
    expect([...document.querySelectorAll('.ship-card')].map((c) => c.getAttribute('data-pier'))).toEqual([OTHER, PIER]);
    expect(cardOf(OTHER).querySelector('.memory-banner')).toBeNull();
    expect(cardOf(PIER).querySelector('.memory-banner')?.textContent).toBe('⟳ Stopping server and running Pack…');
    // The first card now is nec's: its Stop arms, it does not stop.
    fireEvent.click(document.querySelector('.ship-card .ship-footer button')!);
    expect(stops).toEqual([]);
    fireEvent.click(within(PIER, 'Click again to stop'));
    expect(stops).toEqual([PIER]);
  });
});

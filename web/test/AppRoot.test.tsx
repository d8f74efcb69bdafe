import { StrictMode } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppRoot, LIST_CHANGE_EVENTS } from '../src/AppRoot';
import type { MockBridge } from '../src/bridge-mock';
import type { Refusal } from '../src/types';
import { advance, freshMock, settle, ship, watchResizes } from './helpers';
import { seen } from './stubs';

vi.mock('../src/components/ShipCard', async () => (await import('./stubs')).shipCardModule);
vi.mock('../src/components/ServerInfoView', async () => (await import('./stubs')).serverInfoModule);
vi.mock('../src/components/SchedulerView', async () => (await import('./stubs')).schedulerViewModule);
vi.mock('../src/components/BootWizard', async () => (await import('./stubs')).bootWizardModule);

const PIER_A = 'C:\\piers\\zod';
const PIER_B = 'C:\\piers\\nec';
const zod = ship({ name: 'zod', pierPath: PIER_A, status: 'running' });
const nec = ship({ name: 'nec', pierPath: PIER_B });

let mock: MockBridge;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  seen.reset();
  mock = freshMock();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mountRoot(): Promise<void> {
  render(<AppRoot />);
  await settle();
}

function reads(): number {
  return mock.count('get_running_ships');
}

function cardLogs(pierPath: string): readonly string[] | undefined {
  return seen.card(pierPath)?.logs;
}

async function showServerInfo(): Promise<void> {
  fireEvent.click(screen.getByRole('button', { name: 'Server Information' }));
  await settle();
}

describe('header', () => {
  it.each([
    { ships: [], text: '0 servers' },
    { ships: [zod], text: '1 server' },
    { ships: [zod, nec], text: '2 servers' },
    { ships: [zod, nec, ship({ pierPath: 'C:\\p\\3', status: 'booting' })], text: '3 servers' },
  ])('counts every listed ship whatever its status: $text', async ({ ships, text }) => {
    mock.reply('get_running_ships', ships);
    await mountRoot();
    expect(document.querySelector('.ship-count')?.textContent).toBe(text);
  });

  it('reads 0 servers and shows the empty state until the first list arrives', async () => {
    mock.defer('get_running_ships');
    await mountRoot();
    expect(document.querySelector('.ship-count')?.textContent).toBe('0 servers');
    expect(screen.getByRole('heading', { name: 'No servers booted yet' })).toBeTruthy();
    expect(screen.getByText('Click "Boot New Server" to create your first comet')).toBeTruthy();
    expect(document.querySelector('.empty-icon')?.textContent).toBe('🖥️');

    mock.pendingCalls('get_running_ships')[0].resolve([zod]);
    await settle();
    expect(document.querySelector('.ship-count')?.textContent).toBe('1 server');
    expect(document.querySelector('.empty-state')).toBeNull();
  });

  it('draws the logo, the view switcher and the header buttons in order', async () => {
    await mountRoot();
    const logo = document.querySelector('h1 > img.app-logo') as HTMLImageElement;
    expect(logo.getAttribute('alt')).toBe('');
    expect(logo.getAttribute('aria-hidden')).toBe('true');
    expect([logo.width, logo.height]).toEqual([60, 60]);
    const nav = screen.getByRole('navigation', { name: 'Primary views' });
    expect([...nav.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Servers',
      'Scheduler',
      'Server Information',
    ]);
    const right = [...document.querySelectorAll('.header-right > button')];
    expect(right.map((b) => b.className)).toEqual(['theme-toggle', 'boot-button']);
    expect(right[1].textContent).toBe('+ Boot New Server');
  });

  it('switches views, marking the current button and remounting the cards', async () => {
    mock.reply('get_running_ships', [zod]);
    await mountRoot();
    const button = (name: string) => screen.getByRole('button', { name });
    const active = () => [...document.querySelectorAll('.view-button.is-active')].map((b) => b.textContent);
    const firstCard = screen.getByTestId('card').dataset.instance;

    expect(active()).toEqual(['Servers']);
    expect(document.querySelector('main')?.className).toBe('ships-grid');

    fireEvent.click(button('Scheduler'));
    expect(active()).toEqual(['Scheduler']);
    expect(document.querySelector('main')?.className).toBe('scheduler-main');
    expect(screen.queryByTestId('card')).toBeNull();

    fireEvent.click(button('Server Information'));
    expect(active()).toEqual(['Server Information']);
    expect(document.querySelector('main')?.className).toBe('scheduler-main');
    expect(screen.getByTestId('server-info')).toBeTruthy();

    fireEvent.click(button('Servers'));
    expect(screen.getByTestId('card').dataset.instance).not.toBe(firstCard);
  });
});

describe('the views\' places', () => {
  const main = () => document.querySelector('main') as HTMLElement;
  const scrollTo = (to: number) => {
    main().scrollTop = to;
    fireEvent.scroll(main());
  };
  const show = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

  // A stand-in layout, as jsdom has none: the list 500 px high, its cards one under another, 16 px
  // apart below a margin of 24 px, each as high as the test makes it; scroll offsets stay within
  // their bounds. A change of size reaches the list's resize watcher when the test says.
  const VIEW = 500;
  function listLayout(heights: number[]) {
    const layout = { heights, width: 900 };
    const resized = watchResizes();
    const tops = new WeakMap<Element, number>();
    const isList = (el: Element) => el.tagName === 'MAIN';
    const cardTop = (i: number) => 24 + layout.heights.slice(0, i).reduce((sum, h) => sum + h + 16, 0);
    const content = () => cardTop(layout.heights.length) - 16 + 24;
    vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
      return isList(this) ? VIEW : 0;
    });
    vi.spyOn(Element.prototype, 'clientWidth', 'get').mockImplementation(function (this: Element) {
      return isList(this) ? layout.width : 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
      return tops.get(this) ?? 0;
    });
    vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, to: number) {
      tops.set(this, isList(this) ? Math.min(Math.max(to, 0), content() - VIEW) : to);
    });
    vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const rect = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
      if (isList(this)) return rect(0, VIEW);
      const list = this.parentElement;
      if (!list || !isList(list) || !this.classList.contains('ship-card')) return rect(0, 0);
      const i = [...list.children].indexOf(this);
      return rect(cardTop(i) - list.scrollTop, layout.heights[i]);
    });
    return {
      layout,
      cardTop,
      resize(heights: number[]) {
        layout.heights = heights;
        layout.width -= 100;
        main().scrollTop = main().scrollTop;
        fireEvent.scroll(main());
        resized([main()]);
      },
      /** A card changes its height in place: a panel opens in it. */
      grow(i: number, height: number) {
        layout.heights = layout.heights.map((h, j) => (j === i ? height : h));
        const card = main().children[i];
        resized([card]);
      },
    };
  }

  const six = ['zod', 'nec', 'bud', 'wes', 'sev', 'per'].map((name) => ship({ name, pierPath: `C:\\piers\\${name}` }));

  it('gives each view a scroll area of its own: the list is where the person left it, the others open at their top', async () => {
    listLayout([400, 400, 400, 400, 400, 400]);
    mock.reply('get_running_ships', six);
    await mountRoot();
    const list = main();
    scrollTo(900);
    // [the view shown, the area's scroll offset when it opens, where the person then scrolls it]
    const walk: [string, number, number][] = [
      ['Server Information', 0, 700],
      ['Scheduler', 0, 300],
      ['Servers', 900, 1_200],
      ['Server Information', 0, 0],
      ['Servers', 1_200, 1_200],
    ];
    for (const [name, opensAt, scrolled] of walk) {
      show(name);
      expect([name, main().scrollTop]).toEqual([name, opensAt]);
      if (name !== 'Servers') expect(main()).not.toBe(list);
      scrollTo(scrolled);
    }
    vi.unstubAllGlobals();
  });

  // [case, the cards' heights as the person left the list, where they had scrolled it, where it
  // stands on their return, with every panel closed and each card 400 px high]
  it.each<[string, number[], number, number]>([
    ['a terminal and a panel open above the card read: the same card at the same depth', [700, 400, 640, 400, 400, 400], 1_156 + 44, 900],
    ['the card read had its terminal open, read far into it: that card from its top', [400, 400, 900, 400, 400, 400], 856 + 700, 856],
    ['the list read from its top: its top', [700, 400, 400, 400, 400, 400], 0, 0],
  ])('comes back at the card the person left: %s', async (_case, heights, scrolled, back) => {
    const s = listLayout(heights);
    mock.reply('get_running_ships', six);
    await mountRoot();
    scrollTo(scrolled);
    show('Scheduler');
    s.layout.heights = [400, 400, 400, 400, 400, 400];
    show('Servers');
    expect(main().scrollTop).toBe(back);
    vi.unstubAllGlobals();
  });

  it('keeps the card read at the top of the view when the window changes its size, and again after a panel opened above it', async () => {
    const s = listLayout([400, 400, 400, 400, 400, 400]);
    mock.reply('get_running_ships', six);
    await mountRoot();
    // The third card, 44 px into it.
    scrollTo(s.cardTop(2) + 44);
    s.resize([300, 300, 300, 300, 300, 300]);
    expect(main().scrollTop).toBe(s.cardTop(2) + 44);
    s.resize([500, 500, 500, 500, 500, 500]);
    expect(main().scrollTop).toBe(s.cardTop(2) + 44);
    // A panel opens in the first card: the list stays at its pixel, which now shows the second
    // card 60 px into it, and that is the place a resize keeps.
    const at = main().scrollTop;
    s.grow(0, 1_000);
    expect([main().scrollTop, at - s.cardTop(1)]).toEqual([at, 60]);
    s.resize([600, 400, 400, 400, 400, 400]);
    expect(main().scrollTop).toBe(s.cardTop(1) + 60);
    vi.unstubAllGlobals();
  });
});

describe('ship-log routing', () => {
  it('logs 400 lines in order and keeps only the newest 301 in the buffer', async () => {
    mock.reply('get_running_ships', [zod]);
    await mountRoot();
    const lines = Array.from({ length: 400 }, (_, i) => `line ${i + 1}`);
    act(() => {
      for (const line of lines) mock.emit('ship-log', { line, pier_path: PIER_A });
    });
    await settle();

    expect(mock.callsOf('append_ship_log_line').map((c) => c.args)).toEqual(
      lines.map((line) => ({ pierPath: PIER_A, line })),
    );
    const buffer = cardLogs(PIER_A)!;
    expect(buffer).toHaveLength(301);
    expect(buffer[0]).toBe('line 100');
    expect(buffer[300]).toBe('line 400');
  });

  it('keeps each pier in its own buffer, also for a pier that is not listed yet', async () => {
    mock.reply('get_running_ships', [zod]);
    await mountRoot();
    act(() => {
      mock.emit('ship-log', { line: 'a1', pier_path: PIER_A });
      mock.emit('ship-log', { line: '[zorvek] booting nec', pier_path: PIER_B });
      mock.emit('ship-log', { line: 'a2', pier_path: PIER_A });
    });
    await settle();
    expect(cardLogs(PIER_A)).toEqual(['a1', 'a2']);
    expect(seen.card(PIER_B)).toBeUndefined();

    mock.reply('get_running_ships', [zod, nec]);
    await advance(10_000);
    expect(cardLogs(PIER_B)).toEqual(['[zorvek] booting nec']);
  });

  it.each([
    { name: 'missing', payload: { line: 'orphan' } },
    { name: 'empty', payload: { line: 'orphan', pier_path: '' } },
    { name: 'null', payload: { line: 'orphan', pier_path: null } },
  ])('neither logs nor buffers a line whose pier path is $name', async ({ payload }) => {
    // A card at the empty pier path would show a wrongly buffered line.
    mock.reply('get_running_ships', [zod, ship({ name: 'blank', pierPath: '' })]);
    await mountRoot();
    act(() => mock.emit('ship-log', payload));
    await settle();
    expect(mock.count('append_ship_log_line')).toBe(0);
    expect(cardLogs('')).toEqual([]);
    expect(cardLogs(PIER_A)).toEqual([]);
  });

  it('buffers the line all the same when the log writer fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('get_running_ships', [zod]).fail('append_ship_log_line', 'disk full');
    await mountRoot();
    act(() => mock.emit('ship-log', { line: 'kept', pier_path: PIER_A }));
    await settle();
    expect(cardLogs(PIER_A)).toEqual(['kept']);
    expect(error).toHaveBeenCalledWith('append_ship_log_line failed:', 'disk full');
  });
});

describe('list reads', () => {
  it('reads at mount and every 10 s, without waiting for an outstanding read', async () => {
    mock.defer('get_running_ships');
    await mountRoot();
    expect(reads()).toBe(1);
    await advance(9_999);
    expect(reads()).toBe(1);
    await advance(1);
    expect(reads()).toBe(2);
    await advance(20_000);
    expect(reads()).toBe(4);
  });

  it.each(LIST_CHANGE_EVENTS)('reads again after %s', async (event) => {
    await mountRoot();
    act(() => mock.emit(event, { pier_path: PIER_A }));
    await settle();
    expect(reads()).toBe(2);
  });

  it.each([
    'ship-size-updated',
    'memory-schedule-updated',
    'memory-op-done',
    'runtime-update-done',
    'download-progress',
  ])('does not follow %s', async (event) => {
    await mountRoot();
    expect(mock.listenerCount(event)).toBe(0);
    act(() => mock.emit(event, { pierPath: PIER_A, pierSizeBytes: 1 }));
    await settle();
    expect(reads()).toBe(1);
  });

  it('keeps the shown list when a read fails', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('get_running_ships', [zod]);
    await mountRoot();
    mock.fail('get_running_ships', 'state poisoned');
    await advance(10_000);
    expect(error).toHaveBeenCalledWith('fetchShips failed:', 'state poisoned');
    expect(document.querySelector('.ship-count')?.textContent).toBe('1 server');
  });

  it('lets the last reply to arrive win', async () => {
    mock.defer('get_running_ships');
    await mountRoot();
    await advance(10_000);
    const [first, second] = mock.pendingCalls('get_running_ships');
    second.resolve([zod, nec]);
    first.resolve([zod]);
    await settle();
    expect(document.querySelector('.ship-count')?.textContent).toBe('1 server');
  });
});

describe('actions', () => {
  it.each([
    { action: 'onStop', command: 'stop_ship_main', fails: false },
    { action: 'onStop', command: 'stop_ship_main', fails: true },
    { action: 'onDelete', command: 'delete_ship', fails: false },
    { action: 'onDelete', command: 'delete_ship', fails: true },
  ] as const)('$action reads the list once its command replied (fails: $fails)', async ({ action, command, fails }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('get_running_ships', [zod]).defer(command);
    await mountRoot();
    await showServerInfo();

    let answered: Refusal | undefined;
    void seen.serverInfo![action](PIER_A).then((refusal) => (answered = refusal));
    await settle();
    expect(mock.callsOf(command).map((c) => c.args)).toEqual([{ pierPath: PIER_A }]);
    expect(reads()).toBe(1);

    const pending = mock.pendingCalls(command)[0];
    if (fails) pending.reject('Failed to kill process 42: denied');
    else pending.resolve(null);
    await settle();
    expect(reads()).toBe(2);
    expect(error.mock.calls).toEqual(fails ? [['Failed to kill process 42: denied']] : []);
    // The place the person acted in is handed the core's text to show.
    expect(answered).toBe(fails ? 'Failed to kill process 42: denied' : null);
  });

  it.each([{ fails: false }, { fails: true }])(
    'onRestart reads the list 5 s after restart_ship replied (fails: $fails)',
    async ({ fails }) => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      mock.reply('get_running_ships', [zod]).defer('restart_ship');
      await mountRoot();
      await showServerInfo();

      let answered: Refusal | undefined;
      void seen.serverInfo!.onRestart(PIER_A, '32').then((refusal) => (answered = refusal));
      // A restart can take many seconds; the wait counts from the reply, not from the call.
      await advance(3_000);
      expect(mock.callsOf('restart_ship').map((c) => c.args)).toEqual([
        { pierPath: PIER_A, loomSize: '32' },
      ]);
      expect(reads()).toBe(1);

      const pending = mock.pendingCalls('restart_ship')[0];
      if (fails) pending.reject('Invalid loom size: 32');
      else pending.resolve(null);
      await advance(4_999);
      expect(reads()).toBe(1);
      await advance(1);
      expect(reads()).toBe(2);
      expect(error.mock.calls).toEqual(fails ? [['Invalid loom size: 32']] : []);
      expect(answered).toBe(fails ? 'Invalid loom size: 32' : null);
    },
  );

  it('passes each card a stop and restart bound to its own pier', async () => {
    mock.reply('get_running_ships', [zod, nec]);
    await mountRoot();
    seen.card(PIER_B)!.onStop();
    seen.card(PIER_A)!.onRestart('none');
    await settle();
    expect(mock.callsOf('stop_ship_main').map((c) => c.args)).toEqual([{ pierPath: PIER_B }]);
    expect(mock.callsOf('restart_ship').map((c) => c.args)).toEqual([
      { pierPath: PIER_A, loomSize: 'none' },
    ]);
  });

  it.each([
    { name: 'an empty list', after: () => mock.reply('get_running_ships', []), view: 'Servers' },
    {
      name: 'a failed read',
      after: () => mock.fail('get_running_ships', 'boom'),
      view: 'Servers',
    },
    { name: 'ships left', after: () => mock.reply('get_running_ships', [nec]), view: 'Server Information' },
  ])('onRemove reads the list and, with $name, shows $view', async ({ after, view }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('get_running_ships', [zod, nec]);
    await mountRoot();
    await showServerInfo();
    after();
    void seen.serverInfo!.onRemove(PIER_A);
    await settle();
    expect(reads()).toBe(2);
    expect(document.querySelector('.view-button.is-active')?.textContent).toBe(view);
  });

  it('deleting the last ship leaves the server information view shown', async () => {
    mock.reply('get_running_ships', [zod]);
    await mountRoot();
    await showServerInfo();
    mock.reply('get_running_ships', []);
    void seen.serverInfo!.onDelete(PIER_A);
    await settle();
    expect(document.querySelector('.view-button.is-active')?.textContent).toBe('Server Information');
    expect(document.querySelector('.ship-count')?.textContent).toBe('0 servers');
  });
});

describe('cards', () => {
  it('stay with their ship when a re-read changes the order', async () => {
    mock.reply('get_running_ships', [zod, nec]);
    await mountRoot();
    const instanceOf = (pier: string) =>
      screen.getAllByTestId('card').find((c) => c.dataset.pier === pier)?.dataset.instance;
    const before = [instanceOf(PIER_A), instanceOf(PIER_B)];

    mock.reply('get_running_ships', [nec, zod]);
    await advance(10_000);
    expect(screen.getAllByTestId('card').map((c) => c.textContent)).toEqual(['nec', 'zod']);
    expect([instanceOf(PIER_A), instanceOf(PIER_B)]).toEqual(before);
  });

  it('tolerate a pier path listed twice', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('get_running_ships', [zod, { ...zod, name: 'zod again' }]);
    await mountRoot();
    expect(screen.getAllByTestId('card').map((c) => c.textContent)).toEqual(['zod', 'zod again']);
    expect(error).not.toHaveBeenCalled();
  });
});

describe('boot modal', () => {
  async function openModal(): Promise<void> {
    await mountRoot();
    fireEvent.click(screen.getByRole('button', { name: '+ Boot New Server' }));
  }

  // A press and its release, with the click a browser then sends to their nearest common ancestor.
  function pressAndRelease(press: Element, release: Element): void {
    fireEvent.mouseDown(press);
    fireEvent.mouseUp(release);
    const common = press.contains(release) ? press : release.contains(press) ? release : null;
    fireEvent.click(common ?? document.querySelector('.modal-overlay')!);
  }

  it.each([
    { press: 'wizard', release: 'wizard', open: true },
    { press: 'box', release: 'box', open: true },
    // Selecting text from inside the box and letting go over the dark area keeps the wizard.
    { press: 'wizard', release: 'overlay', open: true },
    { press: 'overlay', release: 'wizard', open: true },
    { press: 'overlay', release: 'overlay', open: false },
  ])('pressed on the $press and released on the $release: open $open', async (c) => {
    await openModal();
    const at = (where: string) =>
      where === 'wizard'
        ? screen.getByTestId('boot-wizard')
        : document.querySelector(where === 'box' ? '.modal-content' : '.modal-overlay')!;
    pressAndRelease(at(c.press), at(c.release));
    expect(document.querySelector('.modal-overlay') !== null).toBe(c.open);
  });

  it('closes on the close button', async () => {
    await openModal();
    fireEvent.click(screen.getByRole('button', { name: '✕' }));
    expect(document.querySelector('.modal-overlay')).toBeNull();
  });

  it('lies inside the themed container', async () => {
    await openModal();
    expect(document.querySelector('.app-container > .modal-overlay')).not.toBeNull();
  });

  it('closes and reads the list when the wizard completes', async () => {
    await openModal();
    act(() => seen.bootWizard!.onComplete());
    await settle();
    expect(document.querySelector('.modal-overlay')).toBeNull();
    expect(reads()).toBe(2);
  });
});

describe('subscriptions', () => {
  it('under StrictMode deliver each line once, even when subscribing is slow', async () => {
    mock.reply('get_running_ships', [zod]).holdListens();
    render(
      <StrictMode>
        <AppRoot />
      </StrictMode>,
    );
    await settle();
    mock.releaseListens();
    await settle();

    expect(mock.listenerCount('ship-log')).toBe(1);
    for (const event of LIST_CHANGE_EVENTS) expect(mock.listenerCount(event)).toBe(1);

    act(() => mock.emit('ship-log', { line: 'once', pier_path: PIER_A }));
    await settle();
    expect(mock.count('append_ship_log_line')).toBe(1);
    expect(cardLogs(PIER_A)).toEqual(['once']);
  });

  it('are all cancelled on unmount, also those still pending, and the timer stops', async () => {
    mock.holdListens();
    const { unmount } = render(<AppRoot />);
    await settle();
    unmount();
    mock.releaseListens();
    await settle();
    for (const event of ['ship-log', ...LIST_CHANGE_EVENTS]) expect(mock.listenerCount(event)).toBe(0);
    const before = reads();
    await advance(30_000);
    expect(reads()).toBe(before);
  });

  it('are cancelled on unmount once they stand', async () => {
    const { unmount } = render(<AppRoot />);
    await settle();
    expect(mock.listenerCount('ship-log')).toBe(1);
    unmount();
    for (const event of ['ship-log', ...LIST_CHANGE_EVENTS]) expect(mock.listenerCount(event)).toBe(0);
  });
});

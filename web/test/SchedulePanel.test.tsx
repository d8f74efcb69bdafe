import { StrictMode } from 'react';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { SchedulePanel } from '../src/components/SchedulePanel';
import { SchedulerView } from '../src/components/SchedulerView';
import type { MemorySchedule, ShipInfo } from '../src/types';
import { freshMock, scheduleRecord, settle, ship } from './helpers';

const PIER = 'C:\\piers\\zod';
const OTHER = 'C:\\piers\\nec';
const zod = ship({ name: 'zod', pierPath: PIER, status: 'running' });
const nec = ship({ name: 'nec', pierPath: OTHER });

let mock: MockBridge;

beforeEach(() => {
  vi.useFakeTimers();
  mock = freshMock();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const record = (overrides: Partial<MemorySchedule> = {}) => scheduleRecord({ pierPath: PIER, ...overrides });

async function showPanel(s: ShipInfo = zod) {
  const view = render(<SchedulePanel ship={s} />);
  await settle();
  return view;
}

function rowOf(op: string): HTMLElement {
  return document.querySelector(`.schedule-card[data-op="${op}"]`) as HTMLElement;
}

// Found by text rather than by role: the role queries are too slow for tables of cases.
function button(op: string, name: string): HTMLButtonElement {
  const found = [...rowOf(op).querySelectorAll('button')].find((b) => b.textContent === name);
  if (!found) throw new Error(`no button "${name}" in the ${op} row`);
  return found;
}

function statusLine(): string | null {
  return document.querySelector('.schedule-status')?.textContent ?? null;
}

function badge(op: string): HTMLElement {
  return rowOf(op).querySelector('.schedule-badge') as HTMLElement;
}

function intervalField(op: string): HTMLInputElement {
  return rowOf(op).querySelector('input[type="number"]') as HTMLInputElement;
}

function timeField(op: string): HTMLInputElement {
  return rowOf(op).querySelector('input[type="time"]') as HTMLInputElement;
}

function clearAllButton(): HTMLButtonElement {
  return [...document.querySelectorAll('button')].find((b) => b.textContent === 'Clear all')!;
}

describe('a ship without schedules', () => {
  it('shows four default rows, the notice, and nothing to clear', async () => {
    await showPanel();
    expect(mock.callsOf('get_memory_schedules_for_ship').map((c) => c.args)).toEqual([{ pierPath: PIER }]);
    expect([...document.querySelectorAll('.schedule-card')].map((c) => c.getAttribute('data-op'))).toEqual([
      'pack',
      'meld',
      'roll',
      'chop',
    ]);
    for (const op of ['pack', 'meld', 'roll', 'chop']) {
      expect(intervalField(op).value).toBe('7');
      expect(timeField(op).value).toBe('03:00');
      expect(rowOf(op).querySelector('label')?.textContent).toBe('Active');
      expect([...rowOf(op).querySelectorAll('span')].filter((el) => el.textContent === '--')).toHaveLength(2);
      expect(badge(op).textContent).toBe('Not set');
      expect(button(op, 'Save').disabled).toBe(false);
      expect(button(op, 'Clear').disabled).toBe(true);
    }
    expect(statusLine()).toBe('No schedules set for this server.');
    expect(clearAllButton().disabled).toBe(true);
    expect(document.querySelector('.schedule-panel')?.textContent).toContain(`zod - ${PIER}`);
  });

  it('reads "Loading schedules..." with everything disabled until the load replies', async () => {
    mock.defer('get_memory_schedules_for_ship');
    await showPanel();
    expect(statusLine()).toBe('Loading schedules...');
    expect(button('pack', 'Save').disabled).toBe(true);
    expect(intervalField('pack').disabled).toBe(true);
    expect(clearAllButton().disabled).toBe(true);
    for (const call of [...mock.pendingCalls('get_memory_schedules_for_ship')]) call.resolve([record()]);
    await settle();
    expect(statusLine()).toBeNull();
    expect(button('pack', 'Update').disabled).toBe(false);
  });
});

describe('loaded schedules', () => {
  it('shows each record in its row with its badge', async () => {
    mock.reply('get_memory_schedules_for_ship', [
      record({ op: 'pack', lastStatus: 'error', running: true }),
      record({ op: 'meld', lastStatus: 'running', startTime: '1:00', intervalDays: 3, enabled: false }),
      record({ op: 'roll', lastStatus: 'error', lastError: 'Pier is locked' }),
    ]);
    await showPanel();
    expect(badge('pack').textContent).toBe('Running');
    expect(getComputedStyle(badge('pack')).color).toBe('rgb(191, 219, 254)');
    expect(badge('meld').textContent).toBe('Saved');
    expect([intervalField('meld').value, timeField('meld').value]).toEqual(['3', '01:00']);
    expect(within(rowOf('meld')).getByText('Paused')).toBeTruthy();
    expect(badge('roll').textContent).toBe('Error');
    // The failed last run shows once, though it is both the record's last error and the row's.
    expect(within(rowOf('roll')).getAllByText('Pier is locked')).toHaveLength(1);
    expect(button('pack', 'Update').disabled).toBe(false);
    expect(button('chop', 'Save').disabled).toBe(false);
    expect(button('chop', 'Clear').disabled).toBe(true);
    expect(clearAllButton().disabled).toBe(false);
    expect(statusLine()).toBeNull();
  });

  it('shows a failed load in the error line and keeps the rows it had', async () => {
    mock.reply('get_memory_schedules_for_ship', [record({ op: 'chop', intervalDays: 2 })]);
    await showPanel();
    mock.fail('get_memory_schedules_for_ship', `No ship found at ${PIER}`);
    act(() => mock.emit('memory-schedule-updated', { pierPath: PIER, op: 'chop', success: true }));
    await settle();
    expect(statusLine()).toBe(`No ship found at ${PIER}`);
    expect(intervalField('chop').value).toBe('2');
    expect(badge('chop').textContent).toBe('Saved');
  });
});

describe('saving a row', () => {
  it.each([
    { edit: 'nothing', change: () => {}, intervalDays: 7, startTime: '03:00', enabled: true },
    { edit: 'interval 2.7', change: () => setInterval_('2.7'), intervalDays: 2, startTime: '03:00', enabled: true },
    { edit: 'interval 0', change: () => setInterval_('0'), intervalDays: 1, startTime: '03:00', enabled: true },
    { edit: 'interval -3', change: () => setInterval_('-3'), intervalDays: 1, startTime: '03:00', enabled: true },
    { edit: 'empty interval', change: () => setInterval_(''), intervalDays: 1, startTime: '03:00', enabled: true },
    { edit: 'pill 1d', change: () => fireEvent.click(button('pack', '1d')), intervalDays: 1, startTime: '03:00', enabled: true },
    { edit: 'time 23:45', change: () => setTime('23:45'), intervalDays: 7, startTime: '23:45', enabled: true },
    { edit: 'paused', change: () => fireEvent.click(rowOf('pack').querySelector('input[type="checkbox"]')!), intervalDays: 7, startTime: '03:00', enabled: false },
  ])('sends exactly the five keys after editing $edit', async ({ change, intervalDays, startTime, enabled }) => {
    await showPanel();
    act(change);
    fireEvent.click(button('pack', 'Save'));
    await settle();
    expect(mock.callsOf('set_memory_schedule').map((c) => c.args)).toEqual([
      { schedule: { pierPath: PIER, op: 'pack', intervalDays, enabled, startTime } },
    ]);
  });

  function setInterval_(value: string) {
    fireEvent.change(intervalField('pack'), { target: { value } });
  }
  function setTime(value: string) {
    fireEvent.change(timeField('pack'), { target: { value } });
  }

  it('shows the interval as typed: emptied, then 14, reads 14 and saves 14', async () => {
    await showPanel();
    setInterval_('');
    expect(intervalField('pack').value).toBe('');
    setInterval_('14');
    expect(intervalField('pack').value).toBe('14');
    fireEvent.click(button('pack', 'Save'));
    await settle();
    expect(mock.callsOf('set_memory_schedule').map((c) => (c.args.schedule as { intervalDays: number }).intervalDays)).toEqual([14]);
  });

  it('shows the worked-out interval once a save of an emptied field has taken it', async () => {
    mock.defer('set_memory_schedule');
    await showPanel();
    setInterval_('');
    fireEvent.click(button('pack', 'Save'));
    await settle();
    expect(intervalField('pack').value).toBe('1');
  });

  it('turns an emptied time field into 03:00 at once', async () => {
    mock.reply('get_memory_schedules_for_ship', [record({ startTime: '05:30' })]);
    await showPanel();
    fireEvent.change(timeField('pack'), { target: { value: '' } });
    expect(timeField('pack').value).toBe('03:00');
  });

  it('highlights the pill whose number the interval holds', async () => {
    await showPanel();
    const pill = (name: string) => button('pack', name).classList.contains('is-chosen');
    expect([pill('1d'), pill('7d')]).toEqual([false, true]);
    fireEvent.click(button('pack', '1d'));
    expect([pill('1d'), pill('7d')]).toEqual([true, false]);
    expect(intervalField('pack').value).toBe('1');
  });

  it('reads "Saving..." with only its own row busy, then reloads and tells which schedule', async () => {
    mock.defer('set_memory_schedule');
    await showPanel();
    fireEvent.change(intervalField('meld'), { target: { value: '3' } });
    fireEvent.click(button('pack', 'Save'));
    await settle();
    expect(button('pack', 'Saving...').disabled).toBe(true);
    expect(intervalField('pack').disabled).toBe(true);
    expect(intervalField('meld').disabled).toBe(false);

    mock.reply('get_memory_schedules_for_ship', [record({ intervalDays: 7, startTime: '03:00' })]);
    mock.pendingCalls('set_memory_schedule')[0].resolve(null);
    await settle();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(2);
    expect(statusLine()).toBe('Pack schedule saved.');
    expect(button('pack', 'Update').disabled).toBe(false);
    expect(badge('pack').textContent).toBe('Saved');
    // The load replaced every row, the unsaved edit of another row too.
    expect(intervalField('meld').value).toBe('7');
  });

  it('keeps a row busy when a load lands while its save is still on its way', async () => {
    mock.defer('set_memory_schedule');
    await showPanel();
    fireEvent.click(button('roll', 'Save'));
    act(() => mock.emit('memory-schedule-updated', { pierPath: PIER, op: 'pack', success: true }));
    await settle();
    expect(button('roll', 'Saving...').disabled).toBe(true);
  });

  it.each([
    { has: false, badgeText: 'Not set', button: 'Save' },
    { has: true, badgeText: 'Error', button: 'Update' },
  ])('shows a refused save under the badge ($badgeText in red)', async ({ has, badgeText, button: label }) => {
    mock.reply('get_memory_schedules_for_ship', has ? [record({ op: 'roll', lastStatus: 'success' })] : []);
    mock.fail('set_memory_schedule', 'invalid args `schedule` for command `set_memory_schedule`');
    await showPanel();
    fireEvent.change(intervalField('roll'), { target: { value: '9999999999' } });
    fireEvent.click(button('roll', label));
    await settle();
    expect(mock.callsOf('set_memory_schedule')[0].args).toMatchObject({ schedule: { intervalDays: 9999999999 } });
    expect(badge('roll').textContent).toBe(badgeText);
    expect(getComputedStyle(badge('roll')).color).toBe('rgb(254, 202, 202)');
    expect(within(rowOf('roll')).getAllByText(/invalid args/)).toHaveLength(1);
    // The row keeps the failure; the panel's own line says nothing of it.
    expect(statusLine()).toBeNull();
    expect(button('roll', label).disabled).toBe(false);

    fireEvent.click(button('roll', '7d'));
    expect(within(rowOf('roll')).queryAllByText(/invalid args/)).toHaveLength(1);
  });
});

describe('clearing', () => {
  it('clears one row, reading "Removing..." meanwhile, and names it', async () => {
    mock.reply('get_memory_schedules_for_ship', [record({ op: 'meld' }), record({ op: 'chop' })]);
    mock.defer('clear_memory_schedule');
    await showPanel();
    fireEvent.click(button('meld', 'Clear'));
    await settle();
    expect(button('meld', 'Removing...').disabled).toBe(true);
    expect(mock.callsOf('clear_memory_schedule').map((c) => c.args)).toEqual([{ pierPath: PIER, op: 'meld' }]);

    mock.reply('get_memory_schedules_for_ship', [record({ op: 'chop' })]);
    mock.pendingCalls('clear_memory_schedule')[0].resolve(null);
    await settle();
    expect(statusLine()).toBe('Meld schedule removed.');
    expect(badge('meld').textContent).toBe('Not set');
    expect(button('meld', 'Clear').disabled).toBe(true);
  });

  it('shows a refused clear under the row', async () => {
    mock.reply('get_memory_schedules_for_ship', [record({ op: 'chop' })]);
    mock.fail('clear_memory_schedule', `No schedule found for ${PIER} / chop`);
    await showPanel();
    fireEvent.click(button('chop', 'Clear'));
    await settle();
    expect(within(rowOf('chop')).getByText(`No schedule found for ${PIER} / chop`)).toBeTruthy();
    expect(badge('chop').textContent).toBe('Error');
    expect(statusLine()).toBeNull();
  });

  it('clears all, and a later load replaces the notice', async () => {
    mock.reply('get_memory_schedules_for_ship', [record()]);
    await showPanel();
    mock.reply('get_memory_schedules_for_ship', []);
    fireEvent.click(clearAllButton());
    await settle();
    expect(mock.callsOf('clear_all_memory_schedules_for_ship').map((c) => c.args)).toEqual([{ pierPath: PIER }]);
    expect(statusLine()).toBe('All schedules removed for this server.');

    act(() => mock.emit('memory-schedule-updated', { pierPath: PIER, success: true, deletedAll: true }));
    await settle();
    expect(statusLine()).toBe('No schedules set for this server.');
  });

  it('shows a refused clear all in the error line', async () => {
    mock.reply('get_memory_schedules_for_ship', [record()]);
    mock.fail('clear_all_memory_schedules_for_ship', `No schedules found for ${PIER}`);
    await showPanel();
    fireEvent.click(clearAllButton());
    await settle();
    expect(statusLine()).toBe(`No schedules found for ${PIER}`);
    expect(clearAllButton().disabled).toBe(false);
  });
});

describe('memory-schedule-updated', () => {
  it.each([
    { name: 'this pier', payload: { pierPath: PIER, op: 'pack', success: true }, loads: 2 },
    { name: 'this pier, deleted all', payload: { pierPath: PIER, success: true, deletedAll: true }, loads: 2 },
    { name: 'another pier', payload: { pierPath: OTHER, op: 'pack', success: true }, loads: 1 },
    { name: 'a pier path differing in case', payload: { pierPath: PIER.toUpperCase(), op: 'pack' }, loads: 1 },
    { name: 'no pier path', payload: { op: 'pack', success: true }, loads: 1 },
    { name: 'no payload', payload: null, loads: 1 },
  ])('of $name loads $loads time(s) in all', async ({ payload, loads }) => {
    await showPanel();
    act(() => mock.emit('memory-schedule-updated', payload));
    await settle();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(loads);
  });

  it('is listened to once under strict mode, and no more once the panel goes away', async () => {
    mock.holdListens();
    const view = render(
      <StrictMode>
        <SchedulePanel ship={zod} />
      </StrictMode>,
    );
    await settle();
    mock.releaseListens();
    await settle();
    expect(mock.listenerCount('memory-schedule-updated')).toBe(1);
    const before = mock.count('get_memory_schedules_for_ship');
    act(() => mock.emit('memory-schedule-updated', { pierPath: PIER }));
    await settle();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(before + 1);
    view.unmount();
    expect(mock.listenerCount('memory-schedule-updated')).toBe(0);
  });
});

describe('layout', () => {
  it.each([
    { width: 1099, cards: 4, table: 0 },
    { width: 1100, cards: 0, table: 1 },
  ])('is $cards cards / $table table at $width px', async ({ width, cards, table }) => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width } as DOMRect);
    await showPanel();
    expect(document.querySelectorAll('.schedule-card')).toHaveLength(cards);
    expect(document.querySelectorAll('table')).toHaveLength(table);
    if (table) {
      expect([...document.querySelectorAll('th')].map((th) => th.textContent)).toEqual([
        'Operation',
        'Every N days',
        'Start time',
        'Enabled',
        'Last run',
        'Next run',
        'Status',
        'Actions',
      ]);
      expect([...document.querySelectorAll('tbody tr')].map((tr) => tr.getAttribute('data-op'))).toEqual([
        'pack',
        'meld',
        'roll',
        'chop',
      ]);
    }
  });
});

describe('SchedulerView', () => {
  async function showView(ships: ShipInfo[]) {
    const view = render(<SchedulerView ships={ships} />);
    await settle();
    return view;
  }

  const select = () => document.querySelector('.scheduler-view select') as HTMLSelectElement;

  it('shows the empty block for an empty list', async () => {
    await showView([]);
    expect(screen.getByText('No servers available for scheduling')).toBeTruthy();
    expect(screen.getByText('Boot a server first, then configure its maintenance plan here.')).toBeTruthy();
    expect(document.querySelector('.schedule-panel')).toBeNull();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(0);
  });

  it('lists every ship and loads the one chosen', async () => {
    await showView([zod, nec]);
    expect([...select().options].map((o) => [o.textContent, o.value])).toEqual([
      [`zod - ${PIER}`, PIER],
      [`nec - ${OTHER}`, OTHER],
    ]);
    expect(select().value).toBe(PIER);
    fireEvent.change(select(), { target: { value: OTHER } });
    await settle();
    expect(mock.callsOf('get_memory_schedules_for_ship').map((c) => c.args.pierPath)).toEqual([PIER, OTHER]);
    expect(screen.getByText(`nec - ${OTHER}`, { selector: 'div' })).toBeTruthy();
  });

  it('follows the list: a removed selection falls back to the first ship, an empty list to the block', async () => {
    const view = await showView([zod, nec]);
    fireEvent.change(select(), { target: { value: OTHER } });
    await settle();
    view.rerender(<SchedulerView ships={[zod]} />);
    await settle();
    expect(select().value).toBe(PIER);
    view.rerender(<SchedulerView ships={[]} />);
    await settle();
    expect(screen.getByText('No servers available for scheduling')).toBeTruthy();
    view.rerender(<SchedulerView ships={[nec]} />);
    await settle();
    expect(select().value).toBe(OTHER);
  });

  it('drops the schedules of a ship that is no longer shown', async () => {
    mock.defer('get_memory_schedules_for_ship');
    await showView([zod, nec]);
    fireEvent.change(select(), { target: { value: OTHER } });
    await settle();
    const [forZod, forNec] = mock.pendingCalls('get_memory_schedules_for_ship');
    forNec.resolve([]);
    await settle();
    forZod.resolve([record({ op: 'pack', intervalDays: 2 })]);
    await settle();
    expect(intervalField('pack').value).toBe('7');
    expect(badge('pack').textContent).toBe('Not set');
    expect(statusLine()).toBe('No schedules set for this server.');
  });

  it('listens for the shown ship only and reloads nothing on a re-read of the same ship', async () => {
    const view = await showView([zod, nec]);
    view.rerender(<SchedulerView ships={[{ ...zod, status: 'stopped' }, nec]} />);
    await settle();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(1);
    act(() => mock.emit('memory-schedule-updated', { pierPath: OTHER, op: 'pack' }));
    await settle();
    expect(mock.count('get_memory_schedules_for_ship')).toBe(1);
    expect(mock.listenerCount('memory-schedule-updated')).toBe(1);
  });
});

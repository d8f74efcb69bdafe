import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { MemoryOpsPanel } from '../src/components/MemoryOpsPanel';
import { advance, freshMock, settle, ship } from './helpers';

const PIER = 'C:\\piers\\zod';
const OTHER = 'C:\\piers\\nec';

let mock: MockBridge;

beforeEach(() => {
  vi.useFakeTimers();
  mock = freshMock();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function mount(pierPath = PIER) {
  const view = render(<MemoryOpsPanel ship={ship({ pierPath, status: 'running' })} />);
  await settle();
  return {
    async rehand(next: string) {
      view.rerender(<MemoryOpsPanel ship={ship({ pierPath: next, status: 'running' })} />);
      await settle();
    },
  };
}

const banners = () =>
  [...document.querySelectorAll('.memory-banner')].map((b) => [b.className.replace('memory-banner is-', ''), b.textContent]);
const runButtons = () => [...document.querySelectorAll('.memory-op-row button')] as HTMLButtonElement[];
// The four operations, then the update.
const buttonFaces = () => runButtons().map((b) => `${b.textContent}${b.disabled ? ' (off)' : ''}`);
const rowOpacity = () =>
  [...document.querySelectorAll('.memory-op-row')].map((r) => getComputedStyle(r).opacity);

const ALL_ON = ['Run', 'Run', 'Run', 'Run', 'Run'];

describe('layout', () => {
  it('shows the operations in order with their texts, and no banner while idle', async () => {
    await mount();
    const rows = [...document.querySelectorAll('.memory-op-row')].map((r) =>
      [...r.querySelectorAll('span')].map((s) => s.textContent),
    );
    expect(rows).toEqual([
      ['Pack', 'Compact loom memory', 'Stops & restarts server'],
      ['Meld', 'Deduplicate loom data', 'Stops & restarts server'],
      ['Roll', 'Compact event log', 'Stops & restarts server'],
      ['Chop', 'Trim old snapshots', 'Run after roll — stops & restarts'],
      ['Update Runtime', 'Download and install new urbit runtime', 'Stops & restarts server'],
    ]);
    expect(screen.getByText('Memory Management')).toBeTruthy();
    expect(screen.getByText('Runtime Update')).toBeTruthy();
    expect(
      screen.getByText(
        'All ops stop the server, run the binary, then restart automatically in the backend. Check the terminal for progress. Run chop after roll.',
      ),
    ).toBeTruthy();
    expect(banners()).toEqual([]);
    expect(buttonFaces()).toEqual(ALL_ON);
  });
});

describe('running an operation', () => {
  it.each([
    [0, 'pack_ship', 'Pack', 'rgb(245, 158, 11)'],
    [1, 'meld_ship', 'Meld', 'rgb(245, 158, 11)'],
    [2, 'roll_ship', 'Roll', 'rgb(129, 140, 248)'],
    [3, 'chop_ship', 'Chop', 'rgb(129, 140, 248)'],
  ])('row %i calls %s and holds the panel busy until the end event', async (row, command, label, accent) => {
    mock.defer(command);
    await mount();
    fireEvent.click(runButtons()[row]);
    expect(mock.callsOf(command).map((c) => c.args)).toEqual([{ pierPath: PIER }]);
    expect(banners()).toEqual([['running', `⟳ Stopping server and running ${label}…`]]);
    const faces = ['Run (off)', 'Run (off)', 'Run (off)', 'Run (off)', 'Run (off)'];
    faces[row] = '… (off)';
    expect(buttonFaces()).toEqual(faces);
    const opacity = ['0.38', '0.38', '0.38', '0.38', '0.38'];
    opacity[row] = '1';
    expect(rowOpacity()).toEqual(opacity);
    const labelEl = document.querySelectorAll('.memory-op-row')[row].querySelector('span') as HTMLElement;
    expect(getComputedStyle(labelEl).color).toBe(accent);

    mock.pendingCalls(command)[0].resolve(null);
    await advance(60_000);
    expect(banners()).toEqual([['running', `⟳ Stopping server and running ${label}…`]]);
  });

  it('shows a refused start for 6 s, then is idle again', async () => {
    mock.fail('pack_ship', `Maintenance already running for ${PIER}`);
    await mount();
    fireEvent.click(runButtons()[0]);
    await settle();
    expect(banners()).toEqual([['error', `✗ Maintenance already running for ${PIER}`]]);
    expect(buttonFaces()).toEqual(ALL_ON);
    await advance(5_999);
    expect(banners()).toHaveLength(1);
    await advance(1);
    expect(banners()).toEqual([]);
    expect(rowOpacity()).toEqual(['1', '1', '1', '1', '1']);
  });

  it('starts one run however fast the clicks come', async () => {
    await mount();
    fireEvent.click(runButtons()[0]);
    fireEvent.click(runButtons()[1]);
    await settle();
    expect(mock.count('pack_ship') + mock.count('meld_ship')).toBe(1);
  });
});

describe('end events', () => {
  it.each([
    [{ op: 'pack', success: true, error: null }, 'done', '✓ pack complete - restart requested.', 2_500],
    [{ op: 'roll', success: true, error: 'ignored' }, 'done', '✓ roll complete - restart requested.', 2_500],
    [{ op: 'meld', success: false, error: 'meld exited with 1' }, 'error', '✗ meld exited with 1', 6_000],
    [{ op: 'chop', success: false, error: null }, 'error', '✗ Operation failed', 6_000],
  ])('memory-op-done %j shows %s %j for its time', async (payload, status, text, ms) => {
    mock.defer('pack_ship');
    await mount();
    fireEvent.click(runButtons()[0]);
    mock.emit('memory-op-done', { pier_path: PIER, ...payload });
    await settle();
    expect(banners()).toEqual([[status, text]]);
    expect(buttonFaces()).toEqual(ALL_ON);
    await advance(ms - 1);
    expect(banners()).toHaveLength(1);
    await advance(1);
    expect(banners()).toEqual([]);
  });

  it.each([
    [{ success: true, error: null }, 'done', '✓ Runtime update complete — restarting.', 2_500],
    [{ success: false, error: 'download failed: 404' }, 'error', '✗ download failed: 404', 6_000],
    [{ success: false, error: null }, 'error', '✗ Runtime update failed', 6_000],
  ])('runtime-update-done %j shows %s %j for its time', async (payload, status, text, ms) => {
    mock.defer('runtime_update');
    await mount();
    fireEvent.click(runButtons()[4]);
    expect(banners()).toEqual([['running', '⟳ Stopping server and running runtime update…']]);
    mock.emit('runtime-update-done', { pier_path: PIER, ...payload });
    await settle();
    expect(banners()).toEqual([[status, text]]);
    await advance(ms - 1);
    expect(banners()).toHaveLength(1);
    await advance(1);
    expect(banners()).toEqual([]);
  });

  it.each([
    ['another pier', { pier_path: OTHER }],
    ['a longer path', { pier_path: `${PIER}\\sub` }],
    ['a different case', { pier_path: PIER.toUpperCase() }],
    ['no pier', {}],
  ])('ignores the end events of %s', async (_what, where) => {
    mock.defer('pack_ship').defer('runtime_update');
    await mount();
    fireEvent.click(runButtons()[0]);
    fireEvent.click(runButtons()[4]);
    mock.emit('memory-op-done', { ...where, op: 'pack', success: true, error: null });
    mock.emit('runtime-update-done', { ...where, success: false, error: 'x' });
    await settle();
    expect(banners().map((b) => b[0])).toEqual(['running']);
  });

  it('shows a run the scheduler started, with no button pressed', async () => {
    await mount();
    mock.emit('memory-op-done', { pier_path: PIER, op: 'pack', success: true, error: null });
    await settle();
    expect(banners()).toEqual([['done', '✓ pack complete - restart requested.']]);
    await advance(2_500);
    expect(banners()).toEqual([]);
  });

  it('does not let an earlier result end a run that started after it', async () => {
    mock.fail('pack_ship', 'refused');
    await mount();
    fireEvent.click(runButtons()[0]);
    await settle();
    await advance(4_000);
    mock.defer('pack_ship');
    // Not busy after a refusal: a new run may start while the old banner still stands.
    fireEvent.click(runButtons()[0]);
    await advance(2_000);
    expect(banners()).toEqual([['running', '⟳ Stopping server and running Pack…']]);
    await advance(60_000);
    expect(banners().map((b) => b[0])).toEqual(['running']);
  });
});

describe('runtime update', () => {
  it('leaves the operation buttons on while it runs, and is off while an operation runs', async () => {
    mock.defer('runtime_update').defer('pack_ship');
    await mount();
    fireEvent.click(runButtons()[4]);
    expect(buttonFaces()).toEqual(['Run', 'Run', 'Run', 'Run', '… (off)']);
    expect(getComputedStyle(runButtons()[4]).color).toBe('rgb(52, 211, 153)');
    mock.emit('runtime-update-done', { pier_path: PIER, success: true, error: null });
    await advance(2_500);
    fireEvent.click(runButtons()[0]);
    expect(buttonFaces()).toEqual(['… (off)', 'Run (off)', 'Run (off)', 'Run (off)', 'Run (off)']);
    expect(rowOpacity()[4]).toBe('0.38');
  });

  it('shows a refused update for 6 s', async () => {
    mock.fail('runtime_update', `Maintenance already running for ${PIER}`);
    await mount();
    fireEvent.click(runButtons()[4]);
    await settle();
    expect(banners()).toEqual([['error', `✗ Maintenance already running for ${PIER}`]]);
    await advance(6_000);
    expect(banners()).toEqual([]);
  });
});

describe('lifetime and pier', () => {
  it('lets go of both events when it goes', async () => {
    await mount();
    expect([mock.listenerCount('memory-op-done'), mock.listenerCount('runtime-update-done')]).toEqual([1, 1]);
    cleanup();
    expect([mock.listenerCount('memory-op-done'), mock.listenerCount('runtime-update-done')]).toEqual([0, 0]);
  });

  it('drops a run and its banner when handed another pier, and listens for the new one', async () => {
    mock.defer('pack_ship');
    const panel = await mount();
    fireEvent.click(runButtons()[0]);
    await panel.rehand(OTHER);
    expect(banners()).toEqual([]);
    expect(buttonFaces()).toEqual(ALL_ON);
    // The old pier's refusal and end event no longer reach this panel.
    mock.pendingCalls('pack_ship')[0].reject(`Maintenance already running for ${PIER}`);
    mock.emit('memory-op-done', { pier_path: PIER, op: 'pack', success: true, error: null });
    await settle();
    expect(banners()).toEqual([]);
    mock.emit('memory-op-done', { pier_path: OTHER, op: 'meld', success: true, error: null });
    await settle();
    expect(banners()).toEqual([['done', '✓ meld complete - restart requested.']]);
  });
});

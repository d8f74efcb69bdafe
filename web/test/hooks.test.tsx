import { act, cleanup, render } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MockBridge } from '../src/bridge-mock';
import { useArming } from '../src/useArming';
import { useBridgeEvent, type BridgeEventOptions } from '../src/useBridgeEvent';
import { advance, freshMock, settle } from './helpers';

let mock: MockBridge;

beforeEach(() => {
  vi.useFakeTimers();
  mock = freshMock();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('useBridgeEvent', () => {
  const seen: unknown[] = [];
  function Listener({ events, options }: { events: string | string[]; options?: BridgeEventOptions }) {
    useBridgeEvent(events, (payload) => seen.push(payload), options);
    return null;
  }
  beforeEach(() => {
    seen.length = 0;
  });

  it('listens once under strict mode, to each of several events, and stops when it goes', async () => {
    const view = render(
      <StrictMode>
        <Listener events={['ship-ready', 'ship-exited']} />
      </StrictMode>,
    );
    await settle();
    expect([mock.listenerCount('ship-ready'), mock.listenerCount('ship-exited')]).toEqual([1, 1]);
    act(() => mock.emit('ship-ready', 1));
    act(() => mock.emit('ship-exited', 2));
    expect(seen).toEqual([1, 2]);
    view.unmount();
    expect([mock.listenerCount('ship-ready'), mock.listenerCount('ship-exited')]).toEqual([0, 0]);
  });

  it('listens to nothing while not enabled, and starts when it is', async () => {
    const view = render(<Listener events="ship-log" options={{ enabled: false }} />);
    await settle();
    act(() => mock.emit('ship-log', 'missed'));
    expect([mock.listenerCount('ship-log'), seen]).toEqual([0, []]);
    view.rerender(<Listener events="ship-log" options={{ enabled: true }} />);
    await settle();
    act(() => mock.emit('ship-log', 'heard'));
    expect(seen).toEqual(['heard']);
  });

  it('subscribes again when its key changes, and keeps one subscription', async () => {
    const view = render(<Listener events="ship-size-updated" options={{ key: 'A' }} />);
    await settle();
    view.rerender(<Listener events="ship-size-updated" options={{ key: 'B' }} />);
    await settle();
    expect(mock.listens.filter((e) => e === 'ship-size-updated')).toHaveLength(2);
    expect(mock.listenerCount('ship-size-updated')).toBe(1);
  });
});

describe('useArming', () => {
  let arming: ReturnType<typeof useArming>;
  function Armed({ ms }: { ms?: number }) {
    arming = useArming(ms);
    return null;
  }

  it('arms on the first press, runs the action on the second and disarms', () => {
    const confirm = vi.fn();
    render(<Armed />);
    act(() => arming.press(confirm));
    expect([arming.armed, confirm.mock.calls.length]).toEqual([true, 0]);
    act(() => arming.press(confirm));
    expect([arming.armed, confirm.mock.calls.length]).toEqual([false, 1]);
  });

  it('disarms by itself after its time, so a later press arms again', async () => {
    const confirm = vi.fn();
    render(<Armed ms={3_000} />);
    act(() => arming.press(confirm));
    await advance(2_999);
    expect(arming.armed).toBe(true);
    await advance(1);
    expect(arming.armed).toBe(false);
    act(() => arming.press(confirm));
    expect([arming.armed, confirm.mock.calls.length]).toEqual([true, 0]);
  });

  it('is not disarmed early by the timer of an earlier arming', async () => {
    render(<Armed ms={3_000} />);
    act(() => arming.press(() => {}));
    await advance(2_000);
    act(() => arming.disarm());
    act(() => arming.press(() => {}));
    await advance(2_000);
    expect(arming.armed).toBe(true);
    await advance(1_000);
    expect(arming.armed).toBe(false);
  });
});

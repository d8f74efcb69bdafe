import { act } from '@testing-library/react';
import { vi } from 'vitest';
import { MockBridge, installMockBridge } from '../src/bridge-mock';
import type { MemorySchedule, ShipInfo } from '../src/types';

export function freshMock(): MockBridge {
  return installMockBridge(new MockBridge());
}

export function ship(overrides: Partial<ShipInfo> = {}): ShipInfo {
  return {
    name: 'sampel-palnet',
    nickname: '',
    azimuthName: '',
    shipIcon: '',
    pierPath: 'C:\\piers\\sampel-palnet',
    url: '',
    accessCode: '',
    status: 'stopped',
    binaryPath: 'C:\\piers\\urbit.exe',
    pid: null,
    loopbackPort: null,
    pierSizeBytes: null,
    runtimeVersion: '',
    zuseVersion: '',
    nextRev: null,
    connPort: null,
    loomSize: null,
    ...overrides,
  };
}

export function scheduleRecord(overrides: Partial<MemorySchedule> = {}): MemorySchedule {
  return {
    pierPath: 'C:\\piers\\zod',
    op: 'pack',
    intervalDays: 1,
    enabled: true,
    startTime: '00:00',
    lastRunAt: null,
    nextRunAt: null,
    lastStatus: null,
    lastError: null,
    running: false,
    ...overrides,
  };
}

/** Lets pending replies and the renders they cause settle, without moving the fake clock. */
export async function settle(): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

export async function advance(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// jsdom has no ResizeObserver: a stand-in that keeps every watcher, and a function that tells
// them all that `targets` changed size, when the test says.
export function watchResizes(): (targets?: Element[]) => void {
  const watchers: ResizeObserverCallback[] = [];
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: ResizeObserverCallback) {
        watchers.push(callback);
      }
      observe() {}
      disconnect() {}
    },
  );
  return (targets = []) => {
    const entries = targets.map((target) => ({ target }) as unknown as ResizeObserverEntry);
    for (const callback of watchers) callback(entries, {} as ResizeObserver);
  };
}

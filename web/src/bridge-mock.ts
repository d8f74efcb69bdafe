/*
 * A stand-in for the native shell's window.__ZORVEK_IPC__, for tests and for running the page in
 * a plain browser (mockInstall.ts). It records every call, answers each command from a canned
 * reply or holds it until the test settles it, and pushes events to the registered listeners.
 */
import type { ZorvekIpc } from './bridge';

export interface MockCall {
  command: string;
  args: Record<string, unknown>;
}

export interface PendingCall extends MockCall {
  resolve(value?: unknown): void;
  reject(error: unknown): void;
}

type Reply =
  | { kind: 'value'; value: unknown }
  | { kind: 'error'; error: unknown }
  | { kind: 'fn'; fn: (args: Record<string, unknown>) => unknown }
  | { kind: 'defer' };

type Handler = (payload: unknown) => void;

// What a command answers when the test has said nothing about it.
const DEFAULT_REPLIES: Record<string, unknown> = {
  get_running_ships: [],
  list_public_svg_icons: [],
  get_memory_schedules_for_ship: [],
  list_memory_schedules: [],
};

export class MockBridge {
  readonly calls: MockCall[] = [];
  readonly listens: string[] = [];
  private readonly replies = new Map<string, Reply>();
  private readonly pending = new Map<string, PendingCall[]>();
  private readonly listeners = new Map<string, Set<Handler>>();
  private holdingListens = false;
  private readonly heldListens: Array<() => void> = [];

  readonly ipc: ZorvekIpc = {
    invoke: (cmd, args) => this.handleInvoke(cmd, (args ?? {}) as Record<string, unknown>),
    listen: (event, handler) => this.handleListen(event, handler),
  };

  /** Answer every later call of `command` with `value`, or with what `value(args)` returns. */
  reply(command: string, value: unknown): this {
    this.replies.set(
      command,
      typeof value === 'function'
        ? { kind: 'fn', fn: value as (args: Record<string, unknown>) => unknown }
        : { kind: 'value', value },
    );
    return this;
  }

  /** Reject every later call of `command` with `error` (normally a plain text). */
  fail(command: string, error: unknown): this {
    this.replies.set(command, { kind: 'error', error });
    return this;
  }

  /** Hold every later call of `command` until the test settles it through pendingCalls(). */
  defer(command: string): this {
    this.replies.set(command, { kind: 'defer' });
    return this;
  }

  pendingCalls(command: string): PendingCall[] {
    return this.pending.get(command) ?? [];
  }

  callsOf(command: string): MockCall[] {
    return this.calls.filter((c) => c.command === command);
  }

  count(command: string): number {
    return this.callsOf(command).length;
  }

  /** Keep later listen() calls pending until releaseListens(), as a slow shell would. */
  holdListens(): this {
    this.holdingListens = true;
    return this;
  }

  releaseListens(): void {
    this.holdingListens = false;
    for (const settle of this.heldListens.splice(0)) settle();
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  emit(event: string, payload?: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  private handleInvoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const reply = this.replies.get(command);
    if (!reply) return Promise.resolve(DEFAULT_REPLIES[command] ?? null);
    switch (reply.kind) {
      case 'value':
        return Promise.resolve(jsonCopy(reply.value));
      case 'error':
        return Promise.reject(reply.error);
      case 'fn':
        try {
          return Promise.resolve(reply.fn(args));
        } catch (err) {
          return Promise.reject(err);
        }
      case 'defer':
        return new Promise((resolve, reject) => {
          const list = this.pending.get(command) ?? [];
          const entry: PendingCall = {
            command,
            args,
            resolve: (value) => {
              remove(list, entry);
              resolve(value ?? null);
            },
            reject: (error) => {
              remove(list, entry);
              reject(error);
            },
          };
          list.push(entry);
          this.pending.set(command, list);
        });
    }
  }

  private handleListen(event: string, handler: Handler): Promise<() => void> {
    this.listens.push(event);
    return new Promise((resolve) => {
      const subscribe = () => {
        // A wrapper per subscription, so the same handler subscribed twice counts twice.
        const own: Handler = (payload) => handler(payload);
        const set = this.listeners.get(event) ?? new Set<Handler>();
        set.add(own);
        this.listeners.set(event, set);
        resolve(() => {
          set.delete(own);
        });
      };
      if (this.holdingListens) this.heldListens.push(subscribe);
      else subscribe();
    });
  }
}

function remove<T>(list: T[], item: T): void {
  const i = list.indexOf(item);
  if (i >= 0) list.splice(i, 1);
}

// Each reply is a fresh copy, as a real round trip through JSON would give.
function jsonCopy<T>(value: T): T {
  return value === undefined ? value : (JSON.parse(JSON.stringify(value)) as T);
}

export function installMockBridge(mock: MockBridge = new MockBridge()): MockBridge {
  window.__ZORVEK_IPC__ = mock.ipc;
  return mock;
}

import { afterEach, describe, expect, it } from 'vitest';
import {
  MISSING_BRIDGE_ERROR,
  checkUpdate,
  downloadAndInstallUpdate,
  invoke,
  listen,
  openDialog,
  openUrl,
  relaunch,
} from '../src/bridge';
import type { ZorvekIpc } from '../src/bridge';
import { freshMock } from './helpers';

afterEach(() => {
  delete window.__ZORVEK_IPC__;
});

function rejectingWith(reason: unknown): ZorvekIpc {
  return {
    invoke: () => Promise.reject(reason),
    listen: () => Promise.reject(reason),
  };
}

describe('invoke', () => {
  it('sends the command name with one argument object and resolves with the reply', async () => {
    const mock = freshMock().reply('get_running_ships', [{ pierPath: 'a' }]);
    await expect(invoke('get_running_ships')).resolves.toEqual([{ pierPath: 'a' }]);
    await invoke('stop_ship_main', { pierPath: 'a' });
    expect(mock.calls).toEqual([
      { command: 'get_running_ships', args: {} },
      { command: 'stop_ship_main', args: { pierPath: 'a' } },
    ]);
  });

  it.each([
    { name: 'a plain text', reason: 'Pier not found at C:\\x', text: 'Pier not found at C:\\x' },
    { name: 'an Error', reason: new Error('shell refused'), text: 'shell refused' },
    { name: 'an object with a message', reason: { message: 'denied' }, text: 'denied' },
    { name: 'another value', reason: { code: 3 }, text: '{"code":3}' },
  ])('rejects with the plain error text when the shell rejects with $name', async ({ reason, text }) => {
    window.__ZORVEK_IPC__ = rejectingWith(reason);
    await expect(invoke('delete_ship', { pierPath: 'x' })).rejects.toBe(text);
    await expect(listen('ship-log', () => {})).rejects.toBe(text);
  });

  it('rejects with a clear error outside the native window', async () => {
    await expect(invoke('get_running_ships')).rejects.toBe(MISSING_BRIDGE_ERROR);
    await expect(listen('ship-log', () => {})).rejects.toBe(MISSING_BRIDGE_ERROR);
  });
});

describe('listen', () => {
  it('hands the handler each payload and resolves with a working unsubscribe', async () => {
    const mock = freshMock();
    const got: unknown[] = [];
    const unsubscribe = await listen('ship-ready', (p) => got.push(p));
    mock.emit('ship-ready', { pier_path: 'a', port: 8080, url: 'http://localhost:8080' });
    unsubscribe();
    mock.emit('ship-ready', { pier_path: 'b' });
    expect(got).toEqual([{ pier_path: 'a', port: 8080, url: 'http://localhost:8080' }]);
    expect(mock.listenerCount('ship-ready')).toBe(0);
  });
});

describe('plug-in calls', () => {
  it.each([
    {
      call: () =>
        openDialog({ title: 'Select key file', filters: [{ name: 'Key', extensions: ['key'] }] }),
      command: 'plugin:dialog|open',
      args: { title: 'Select key file', filters: [{ name: 'Key', extensions: ['key'] }] },
    },
    { call: () => openDialog({ directory: true }), command: 'plugin:dialog|open', args: { directory: true } },
    { call: () => openUrl('http://localhost:8080'), command: 'plugin:opener|open_url', args: { url: 'http://localhost:8080' } },
    { call: () => checkUpdate(), command: 'plugin:updater|check', args: {} },
    { call: () => downloadAndInstallUpdate(), command: 'plugin:updater|download_and_install', args: {} },
    { call: () => relaunch(), command: 'plugin:process|restart', args: {} },
  ])('$command is invoked by its wire name', async ({ call, command, args }) => {
    const mock = freshMock();
    await call();
    expect(mock.calls).toEqual([{ command, args }]);
  });

  it.each([
    { reply: 'C:\\ships\\zod.key', result: 'C:\\ships\\zod.key' },
    { reply: null, result: null },
  ])('the open dialog answers $result', async ({ reply, result }) => {
    freshMock().reply('plugin:dialog|open', reply);
    await expect(openDialog({})).resolves.toBe(result);
  });
});

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { AppRoot } from '../src/AppRoot';
import type { MockBridge } from '../src/bridge-mock';
import { freshMock, settle, ship } from './helpers';
import { seen } from './stubs';

vi.mock('../src/components/ServerInfoView', async () => (await import('./stubs')).serverInfoModule);

const OFFER = { version: '0.2.0', currentVersion: '0.1.0', date: null, body: 'Faster start-up' };
const LATEST = "You're on the latest version.";
const CHECK_FAILED = "Couldn't check for updates. Try again later.";
const INSTALL_FAILED = 'Update failed to install. Please try again.';

let mock: MockBridge;
let alert: Mock<(message?: string) => void>;
let readsAtAlert: number[];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  seen.reset();
  mock = freshMock();
  readsAtAlert = [];
  alert = vi.fn((_message?: string) => {
    readsAtAlert.push(mock.count('get_running_ships'));
  });
  vi.spyOn(window, 'alert').mockImplementation(alert);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function banner(): HTMLElement | null {
  return document.querySelector('.update-banner');
}

async function mountRoot(): Promise<void> {
  render(<AppRoot />);
  await settle();
}

async function checkForUpdates(): Promise<void> {
  fireEvent.click(screen.getByRole('button', { name: 'Server Information' }));
  await settle();
  act(() => {
    seen.serverInfo!.onCheckForUpdates!();
  });
  await settle();
}

describe('check at mount', () => {
  it.each([
    { body: 'Faster start-up', text: 'Version 0.2.0 is available: Faster start-up' },
    { body: '', text: 'Version 0.2.0 is available' },
    { body: null, text: 'Version 0.2.0 is available' },
  ])('shows the banner for an offer with notes $body', async ({ body, text }) => {
    mock.reply('plugin:updater|check', { ...OFFER, body });
    await mountRoot();
    expect(document.querySelector('.app-container')?.firstElementChild).toBe(banner());
    expect(banner()!.querySelector('span')?.textContent).toBe(text);
    expect([...banner()!.querySelectorAll('button')].map((b) => b.textContent)).toEqual([
      'Update Now',
      'Later',
    ]);
    expect(mock.callsOf('plugin:updater|check').map((c) => c.args)).toEqual([{}]);
  });

  it.each([
    { name: 'no update', setup: (m: MockBridge) => m.reply('plugin:updater|check', null) },
    { name: 'a failed check', setup: (m: MockBridge) => m.fail('plugin:updater|check', 'offline') },
  ])('stays silent after $name', async ({ setup }) => {
    const error = vi.spyOn(console, 'error');
    setup(mock);
    await mountRoot();
    expect(banner()).toBeNull();
    expect(alert).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});

describe('banner buttons', () => {
  it('Update Now installs and then relaunches', async () => {
    mock.reply('plugin:updater|check', OFFER);
    await mountRoot();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await settle();
    expect(mock.calls.map((c) => c.command).filter((c) => !c.startsWith('get_'))).toEqual([
      'plugin:updater|check',
      'plugin:updater|download_and_install',
      'plugin:process|restart',
    ]);
    expect(alert).not.toHaveBeenCalled();
  });

  it.each([
    { step: 'download_and_install', command: 'plugin:updater|download_and_install', relaunches: 0 },
    { step: 'restart', command: 'plugin:process|restart', relaunches: 1 },
  ])('a failed $step is reported and the banner stays', async ({ command, relaunches }) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    mock.reply('plugin:updater|check', OFFER).fail(command, 'signature mismatch');
    await mountRoot();
    fireEvent.click(screen.getByRole('button', { name: 'Update Now' }));
    await settle();
    expect(error).toHaveBeenCalledWith('Update install failed:', 'signature mismatch');
    expect(alert.mock.calls).toEqual([[INSTALL_FAILED]]);
    expect(mock.count('plugin:process|restart')).toBe(relaunches);
    expect(banner()).not.toBeNull();
  });

  it('Later hides the banner until a check offers the update again', async () => {
    mock.reply('plugin:updater|check', OFFER);
    await mountRoot();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(banner()).toBeNull();
    await checkForUpdates();
    expect(banner()!.textContent).toContain('Version 0.2.0 is available');
    expect(alert).not.toHaveBeenCalled();
  });
});

describe('Check for Updates', () => {
  it.each([
    { name: 'no update', setup: (m: MockBridge) => m.reply('plugin:updater|check', null), alerts: [[LATEST]] },
    { name: 'a failed check', setup: (m: MockBridge) => m.fail('plugin:updater|check', 'offline'), alerts: [[CHECK_FAILED]] },
    { name: 'an offer', setup: (m: MockBridge) => m.reply('plugin:updater|check', OFFER), alerts: [] },
  ])('after $name reads the list once, then reports', async ({ setup, alerts }) => {
    mock.reply('plugin:updater|check', null);
    await mountRoot();
    setup(mock);
    const before = mock.count('get_running_ships');
    await checkForUpdates();
    expect(mock.count('get_running_ships')).toBe(before + 1);
    expect(alert.mock.calls).toEqual(alerts);
    expect(readsAtAlert.every((n) => n === before + 1)).toBe(true);
    expect(banner() !== null).toBe(alerts.length === 0);
  });

  it('queries the versions of running ships alongside the check and waits for all of them', async () => {
    mock
      .reply('get_running_ships', [
        ship({ pierPath: 'P:\\run1', status: 'running' }),
        ship({ pierPath: 'P:\\stopped', status: 'stopped' }),
        ship({ pierPath: 'P:\\boot', status: 'booting' }),
        ship({ pierPath: 'P:\\run2', status: 'running' }),
      ])
      .reply('plugin:updater|check', null);
    await mountRoot();
    mock.defer('conn_get_version').defer('plugin:updater|check');
    const before = mock.count('get_running_ships');

    await checkForUpdates();
    expect(mock.callsOf('conn_get_version').map((c) => c.args)).toEqual([
      { pierPath: 'P:\\run1' },
      { pierPath: 'P:\\run2' },
    ]);
    // Both run side by side: the check started without waiting for a version reply.
    expect(mock.pendingCalls('plugin:updater|check')).toHaveLength(1);
    expect(seen.serverInfo!.checkingUpdate).toBe(true);

    const [q1, q2] = mock.pendingCalls('conn_get_version');
    q1.reject('Conn pipe is not available for this ship yet');
    mock.pendingCalls('plugin:updater|check')[0].resolve(null);
    await settle();
    expect(mock.count('get_running_ships')).toBe(before);
    expect(alert).not.toHaveBeenCalled();

    q2.resolve({ non: '', rev: '3.1', kel: [], next_rev: null });
    await settle();
    expect(mock.count('get_running_ships')).toBe(before + 1);
    expect(alert.mock.calls).toEqual([[LATEST]]);
    expect(seen.serverInfo!.checkingUpdate).toBe(false);
  });

  it('makes no version query without a running ship', async () => {
    mock.reply('get_running_ships', [ship({ status: 'stopped' })]).reply('plugin:updater|check', null);
    await mountRoot();
    await checkForUpdates();
    expect(mock.count('conn_get_version')).toBe(0);
    expect(alert.mock.calls).toEqual([[LATEST]]);
  });
});

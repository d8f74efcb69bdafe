/*
 * Puts the mock bridge in the native shell's place before the page starts. The browser tests and
 * the window bench's bare window run this as a script of its own ahead of the built page
 * (mock-dist/bridge-mock.js, built beside the page and never part of it); the development server
 * loads it for ?mock.
 */
import { MockBridge, installMockBridge } from './bridge-mock';

declare global {
  interface Window {
    __ZORVEK_MOCK__?: MockBridge;
    /** Set by a test harness before the page loads, to seed the mock's replies. */
    __ZORVEK_MOCK_SETUP__?: (mock: MockBridge) => void;
  }
}

if (!window.__ZORVEK_IPC__) {
  const mock = installMockBridge(new MockBridge());
  window.__ZORVEK_MOCK__ = mock;
  window.__ZORVEK_MOCK_SETUP__?.(mock);
}

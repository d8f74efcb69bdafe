import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';
import { MockBridge, installMockBridge } from './bridge-mock';
import './styles.css';

declare global {
  interface Window {
    __ZORVEK_MOCK__?: MockBridge;
    /** Set by a test harness before the page loads, to seed the mock's replies. */
    __ZORVEK_MOCK_SETUP__?: (mock: MockBridge) => void;
  }
}

// Outside the native window (a plain browser opened with ?mock) the page runs on the mock so it
// can be looked at and driven; without ?mock every call fails with the missing-bridge error.
if (!window.__ZORVEK_IPC__ && new URLSearchParams(window.location.search).has('mock')) {
  const mock = installMockBridge(new MockBridge());
  window.__ZORVEK_MOCK__ = mock;
  window.__ZORVEK_MOCK_SETUP__?.(mock);
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);

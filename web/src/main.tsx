import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppRoot } from './AppRoot';
import './styles.css';

async function start() {
  // The development server runs the page in a plain browser on the mock with ?mock. A built page
  // holds no mock: outside the window it gets one only from a script run before it.
  if (import.meta.env.DEV && new URLSearchParams(window.location.search).has('mock')) {
    await import('./mockInstall');
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  );
}

void start();

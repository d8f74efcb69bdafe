import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  base: '/',
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The logo must stay a file of its own: the native side serves every page file by path.
    assetsInlineLimit: 0,
  },
  test: {
    environment: 'jsdom',
    include: ['test/**/*.test.{ts,tsx}'],
    setupFiles: ['test/setup.ts'],
    restoreMocks: true,
    // The tests read the style sheet's text (test/setup.ts), which they otherwise see empty.
    css: { include: [/styles\.css/] },
    // A test's time is not what it checks: on a machine shared by many builds the first render of
    // a file can take several seconds, and the 5 s default then fails sound tests.
    testTimeout: 30_000,
  },
});

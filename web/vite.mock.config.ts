import { defineConfig } from 'vite';

// The mock bridge as one classic script, for the browser tests and the window bench to run
// before the built page. It goes to mock-dist/, apart from dist/, whose files the program embeds.
export default defineConfig({
  build: {
    outDir: 'mock-dist',
    emptyOutDir: true,
    minify: false,
    copyPublicDir: false,
    lib: {
      entry: 'src/mockInstall.ts',
      formats: ['iife'],
      name: 'ZorvekMockBridge',
      fileName: () => 'bridge-mock.js',
    },
  },
});

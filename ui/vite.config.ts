import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { buildSettings } from './buildSettings.ts';
import { thirdPartyNotices } from './thirdPartyNotices.ts';

export default defineConfig({
  plugins: [react(), tailwindcss(), buildSettings(), thirdPartyNotices()],
  // The local copy's sealing worker needs the container keys too.
  worker: { plugins: () => [buildSettings()] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The bundle is embedded whole into the executable; splitting it buys nothing.
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Speed is measured by the benchmarks; these limits only end a test that hangs.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    setupFiles: ['src/testSupport/timeouts.ts'],
  },
});

import { defineConfig } from 'vitest/config';
import base from './vite.config.ts';

// The cross-language contract: the interface's files opened by korva-probe and Python, and the
// back end's opened by the interface. Run by CTest, which names korva-probe in KORVA_PROBE.
export default defineConfig({
  ...base,
  test: { environment: 'node', include: ['contract/**/*.test.ts'], testTimeout: 30000 },
});

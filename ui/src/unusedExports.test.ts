// Every exported name is imported somewhere (a test or a browser test counts): an export nothing
// uses is a leftover, and either goes or loses its `export`.
import { resolve } from 'node:path';
import { expect, test } from 'vitest';
import { importerRoots, readSourceGraph, unusedExports } from '../scripts/sourceGraph.ts';

// It reads every source file: on a busy machine that takes longer than the default 5 s.
test('no module exports a name that no other file imports', { timeout: 60_000 }, () => {
  const root = resolve(__dirname);
  expect(unusedExports(readSourceGraph(root, importerRoots(root)))).toEqual([]);
});

// Every exported name is imported somewhere (a test or a browser test counts): an export nothing
// uses is a leftover, and either goes or loses its `export`. A module imported whole (a namespace,
// a dynamic import, a mock's original) counts only for the names read off it.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { expect, it, test } from 'vitest';
import { importerRoots, readSourceGraph, unusedExports } from '../scripts/sourceGraph.ts';

// It reads every source file: on a busy machine that takes longer than the default 5 s.
test('no module exports a name that no other file imports', { timeout: 60_000 }, () => {
  const root = resolve(__dirname);
  expect(unusedExports(readSourceGraph(root, importerRoots(root)))).toEqual([]);
});

// Unused exports among a few planted files.
function unusedAmong(files: Record<string, string>): string[] {
  const root = mkdtempSync(join(tmpdir(), 'korva-exports-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
    return unusedExports(readSourceGraph(root));
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

// `lib.ts` exports `used`, `both` and `own`; `own` is read only inside `lib.ts` itself.
const LIB = 'export const used = 1;\nexport const own = 2;\nexport const both = used + own;\n';
it.each([
  ['a named import', "import { used, both } from './lib';\nused + both;"],
  ['a namespace read by name', "import * as lib from './lib';\nlib.used + lib.both;"],
  ['a namespace in a type', "import * as lib from './lib';\nlet n: typeof lib.used = lib.both;"],
  ['a destructured dynamic import', "const { used, both: b } = await import('./lib');"],
  ['a name read off a dynamic import', "(await import('./lib')).used;\n(await import('./lib')).both;"],
  ['a dynamic import kept in a binding', "const lib = await import('./lib');\nlib.used + lib.both;"],
  ['a stand-in spread from the module', "import { used, both } from './lib';\nconst real = await import('./lib');\nexport const mock = { ...real, used, both };\nmock;"],
  ['the whole module as a type', "import { used, both } from './lib';\ntype Lib = typeof import('./lib');\nused + both;"],
])('an export used only inside its own file is found behind %s', (_name, importer) => {
  const unused = unusedAmong({ 'lib.ts': LIB, 'user.test.ts': importer });
  expect(unused.filter((e) => e.startsWith('lib.ts'))).toEqual(['lib.ts: own']);
});

it('a namespace passed on whole may read any of its names', () => {
  expect(unusedAmong({ 'lib.ts': LIB, 'user.test.ts': "import * as lib from './lib';\nconsole.log(lib);" })).toEqual([]);
});

// The interface's folders are layers: each imports only folders below it in this order, so
// nothing closes a cycle. A test may reach any folder to set a screen up.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { folderArrows, folderCycles, readSourceGraph, upwardImports, type ImportEdge } from '../scripts/sourceGraph.ts';

// Lowest first. A new folder has to be placed here before anything imports it.
const LAYERS = [
  'ipc',
  'kit',
  'theme',
  'i18n',
  'result',
  'workspace',
  'rbac',
  'disclaimer',
  'settings',
  'stock',
  'areas',
  'solver',
  'pages',
  'labels',
  'report',
  'jobs',
  'customers',
  'storage',
  'admin',
  'frame',
  '.',
] as const;

const shown = (edges: ImportEdge[]) => edges.map((e) => `${e.from} -> ${e.to}`);

describe('folder layers', () => {
  const graph = readSourceGraph(resolve(__dirname));

  it('every folder imports only folders below it', () => {
    expect(shown(upwardImports(graph, LAYERS))).toEqual([]);
  });

  it('no folders import each other round in a cycle', () => {
    expect(folderCycles(folderArrows(graph))).toEqual([]);
  });
});

// Upward edges among a few planted files, with `ipc` below `workspace`.
function upwardAmong(files: Record<string, string>): string[] {
  const root = mkdtempSync(join(tmpdir(), 'korva-layers-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, name)), { recursive: true });
      writeFileSync(join(root, name), text);
    }
    return shown(upwardImports(readSourceGraph(root), ['ipc', 'workspace']));
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

it.each([
  ['an import', "import type { Doc } from '../workspace/doc';\nexport type Seen = Doc;\n"],
  ['a module augmentation', "declare module '../workspace/doc' {\n  interface Doc {\n    extra: number;\n  }\n}\nexport {};\n"],
])('an upward edge is found behind %s', (_name, text) => {
  expect(upwardAmong({ 'workspace/doc.ts': 'export interface Doc {\n  id: string;\n}\n', 'ipc/client.ts': text })).toEqual([
    'ipc/client.ts -> workspace/doc.ts',
  ]);
});

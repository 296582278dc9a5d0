// The interface's folders are layers: each imports only folders below it in this order, so
// nothing closes a cycle. A test may reach any folder to set a screen up.
import { resolve } from 'node:path';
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

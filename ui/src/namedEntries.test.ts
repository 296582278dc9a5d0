// The interface's entries that other parts of the system and its documentation call by name: each
// is declared under that name in its module, so a rename shows here rather than in a reader's search.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test } from 'vitest';

const ENTRIES: [name: string, module: string][] = [
  ['offcutRulesEqual', 'result/resultModel.ts'],
  ['minUsableOffcutForRule', 'result/resultModel.ts'],
  ['voidCoverageArea', 'result/resultModel.ts'],
  ['CutListTable', 'result/CutListTable.tsx'],
  ['monoFontStack', 'result/textRuns.ts'],
  ['sealWorkspaceDocument', 'workspace/containerCodec.ts'],
  ['openWorkspaceDocument', 'workspace/containerCodec.ts'],
  ['loadSavedRuns', 'workspace/localStore.ts'],
  ['loadStockLedger', 'workspace/localStore.ts'],
  ['loadUsers', 'workspace/localStore.ts'],
  ['parsePositiveInt', 'stock/stockEdits.ts'],
];

test.each(ENTRIES)('%s is declared in %s', (name, module) => {
  const text = readFileSync(resolve(__dirname, module), 'utf8');
  expect(text).toMatch(new RegExp(`^(export )?(function|const|interface|class) ${name}\\b`, 'm'));
});

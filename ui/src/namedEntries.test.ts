// The interface's entries that other parts of the system and its documentation call by name: each
// is declared under that name in its module, so a rename shows here rather than in a reader's search.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { expect, test } from 'vitest';
import { CutListTable, PanelTable } from './result/CutListTable.tsx';
import {
  engineMinUsableOffcut,
  minUsableOffcutForRule,
  offcutRulesEqual,
  sameOffcutRule,
  unionArea,
  voidCoverageArea,
  voidUnionArea,
} from './result/resultModel.ts';
import { decodeVaultFile, encodeVaultFile, openWorkspaceDocument, sealWorkspaceDocument } from './workspace/containerCodec.ts';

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
  ['sameOffcutRule', 'result/resultModel.ts'],
  ['engineMinUsableOffcut', 'result/resultModel.ts'],
  ['unionArea', 'result/resultModel.ts'],
  ['voidUnionArea', 'result/resultModel.ts'],
  ['PanelTable', 'result/CutListTable.tsx'],
  ['encodeVaultFile', 'workspace/containerCodec.ts'],
  ['decodeVaultFile', 'workspace/containerCodec.ts'],
  ['verifyPin', 'admin/verifyPin.ts'],
];

// Where two names are given to one thing, the second is the first itself, not a copy of it.
const SECOND_NAMES: [name: string, entry: unknown, of: unknown][] = [
  ['sameOffcutRule', sameOffcutRule, offcutRulesEqual],
  ['engineMinUsableOffcut', engineMinUsableOffcut, minUsableOffcutForRule],
  ['unionArea', unionArea, voidCoverageArea],
  ['voidUnionArea', voidUnionArea, voidCoverageArea],
  ['PanelTable', PanelTable, CutListTable],
  ['encodeVaultFile', encodeVaultFile, sealWorkspaceDocument],
  ['decodeVaultFile', decodeVaultFile, openWorkspaceDocument],
];

test.each(ENTRIES)('%s is declared in %s', (name, module) => {
  const text = readFileSync(resolve(__dirname, module), 'utf8');
  expect(text).toMatch(new RegExp(`^(export )?(function|const|interface|class) ${name}\\b`, 'm'));
});

test.each(SECOND_NAMES)('%s is the entry it names', (_name, entry, of) => {
  expect(entry).toBe(of);
});

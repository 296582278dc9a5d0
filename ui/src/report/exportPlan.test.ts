import { describe, expect, it } from 'vitest';
import type { CuttingTemplate } from '../ipc/engineRecords.ts';
import { defaultAppSettings } from '../settings/appSettings.ts';
import {
  chosenTemplates,
  destinationChoice,
  dxfBanner,
  dxfConfirmLabel,
  dxfFooterHint,
  dxfRows,
  dxfWritePlan,
  initialDxfSelection,
  initialExportFolder,
  quickLocationLabel,
  targetPathPreview,
  type DxfMode,
} from './exportPlan.ts';

const sheet = { id: 'ply', width: 2440, height: 1220 };
const now = Date.parse('2026-12-16T09:00:00Z');

const piece = (w: number, h: number) => ({ panel_id: 'P', x: 0, y: 0, width: w, height: h });
const cut = (id: string, extra: Partial<CuttingTemplate> = {}): CuttingTemplate => ({
  template_id: id,
  repeat_count: 1,
  placements: [piece(1000, 600), piece(800, 600)],
  cut_count: 3,
  ...extra,
});
// A whole sheet handed out without a cut.
const uncut = (id: string): CuttingTemplate => ({ template_id: id, repeat_count: 2, placements: [piece(2440, 1220)], cut_count: 0 });

describe('DXF dialog', () => {
  const mixed = dxfRows([cut('T-1'), uncut('T-2'), cut('T-3', { is_offcut: true, sheet_width: 900, sheet_height: 600 })], sheet);

  it('rows carry the sheet size, the uncut and the offcut flags', () => {
    expect(mixed.map((r) => [r.template.template_id, r.width, r.height, r.uncut, r.offcut])).toEqual([
      ['T-1', 2440, 1220, false, false],
      ['T-2', 2440, 1220, true, false],
      ['T-3', 900, 600, false, true],
    ]);
    expect(dxfRows([cut('T-1')], null).map((r) => [r.width, r.height])).toEqual([[0, 0]]);
  });

  it.each<[string, DxfMode, number, number[]]>([
    ['all cut templates from the menu', 'all_cut', 1, [0, 2]],
    ['only the active one from the sheet view', 'active_sheet', 2, [2]],
    ['nothing when the active one is uncut', 'active_sheet', 1, []],
    ['an index past the list is the last', 'active_sheet', 9, [2]],
    ['a negative index is the first', 'active_sheet', -3, [0]],
  ])('the first selection: %s', (_, mode, active, expected) => {
    expect(initialDxfSelection(mixed, mode, active)).toEqual(expected);
  });

  it.each<[string, CuttingTemplate[], DxfMode, number, unknown]>([
    ['no uncut template, no banner', [cut('T-1'), cut('T-2')], 'all_cut', 0, null],
    ['every template uncut', [uncut('T-1'), uncut('T-2')], 'active_sheet', 0, { key: 'dxfModal.allUncutBannerBody' }],
    ['the active uncut one from the sheet view', [cut('T-1'), uncut('T-2')], 'active_sheet', 1, { key: 'dxfModal.activeUncutBannerBody', values: { id: 'T-2' } }],
    ['the count otherwise', [cut('T-1'), uncut('T-2'), uncut('T-3')], 'all_cut', 1, { key: 'dxfModal.uncutBannerBody', values: { count: 2 } }],
  ])('banner: %s', (_, templates, mode, active, expected) => {
    expect(dxfBanner(dxfRows(templates, sheet), mode, active)).toEqual(expected);
  });

  it('the footer hint and the confirm button follow the choice', () => {
    expect(dxfFooterHint(mixed, []).map((m) => m.key)).toEqual(['dxfModal.hintNone']);
    expect(dxfFooterHint(mixed, [0])).toEqual([{ key: 'dxfModal.hintSingle' }]);
    expect(dxfFooterHint(mixed, [0, 1, 2])).toEqual([
      { key: 'dxfModal.hintBatch', values: { count: 3 } },
      { key: 'dxfModal.hintIncludesUncut', values: { count: 1 } },
    ]);
    expect(dxfConfirmLabel(1, false)).toEqual({ key: 'dxfModal.exportSingleBtn' });
    expect(dxfConfirmLabel(4, false)).toEqual({ key: 'dxfModal.exportBatchBtn', values: { count: 4 } });
    expect(dxfConfirmLabel(4, true)).toEqual({ key: 'dxfModal.exportingBtn' });
  });

  it('the chosen templates come in list order, whatever order they were ticked in', () => {
    expect(chosenTemplates(mixed, [2, 0]).map((t) => t.template_id)).toEqual(['T-1', 'T-3']);
  });
});

describe('DXF files', () => {
  it('two templates of one id and size get two names, saved as a batch', () => {
    const plan = dxfWritePlan([cut('T'), cut('T')], ['A', 'Ø'], sheet, 'Ev 12', now);
    expect(plan.kind).toBe('batch');
    if (plan.kind !== 'batch') return;
    expect(plan.files.map((f) => f.fileName)).toEqual(['T_2440x1220.dxf', 'T_2440x1220_2.dxf']);
    expect(plan.folderName).toBe('Ev_12_2026-12-16_DXF');
    expect([...plan.files[1].bytes]).toEqual([0xc3, 0x98]);
    expect(plan).toMatchObject({ category: 'dxf', mimeType: 'application/dxf' });
  });

  it('a project of punctuation only saves its batch under the fallback word', () => {
    const plan = dxfWritePlan([cut('T-1'), cut('T-2')], ['', ''], sheet, '!!!', now);
    expect(plan.kind === 'batch' && plan.folderName).toBe('kesim_dxf_2026-12-16_DXF');
  });

  it('one template is one file', () => {
    const plan = dxfWritePlan([cut('T-1', { sheet_width: 1220, sheet_height: 610 })], ['0\nEOF\n'], sheet, 'x', now);
    expect(plan.kind === 'single' && plan.file.fileName).toBe('T-1_1220x610.dxf');
  });
});

describe('export destination', () => {
  it.each([
    ['', 'a.pdf', 'd.pdf', false, { error: 'exportDest.errNoDir' }],
    ['   ', 'a.pdf', 'd.pdf', true, { error: 'exportDest.errNoDir' }],
    [' /home/w/out ', '  ', 'd.pdf', true, { directory: '/home/w/out', targetName: 'd.pdf', dontAskAgain: true }],
    ['/srv', ' plan.pdf ', 'd.pdf', false, { directory: '/srv', targetName: 'plan.pdf', dontAskAgain: false }],
  ])('folder %j, name %j', (folder, name, fallback, pin, expected) => {
    expect(destinationChoice(folder, name, fallback, pin)).toEqual(expected);
  });

  it('the dialog opens in the category stored folder', () => {
    const settings = defaultAppSettings();
    settings.exportRules.dxf = { directory: ' /mnt/cnc ', dontAskAgain: false };
    expect(initialExportFolder(settings, 'dxf')).toBe('/mnt/cnc');
    expect(initialExportFolder(settings, 'jpg_sheets')).toBe('');
    expect(initialExportFolder(settings, '__proto__')).toBe('');
    expect(initialExportFolder(settings, null)).toBe('');
  });
});

describe('destination texts', () => {
  const t = (key: string, values?: Record<string, unknown>) => `${key}${values ? JSON.stringify(values) : ''}`;

  it.each([
    [{ label: 'Documents', path: '/home/w/Documents', kind: 'folder' }, 'exportDest.locDocuments'],
    [{ label: 'App Vault', path: '/home/w/.local/share/k', kind: 'local' }, 'exportDest.locAppData'],
    [{ label: 'Drive (/mnt/usb)', path: '/mnt/usb', kind: 'volume' }, `exportDest.locDrive{"path":"\u2066/mnt/usb\u2069"}`],
    [{ label: 'Dropbox', path: '/home/w/Dropbox', kind: 'cloud' }, 'Dropbox'],
    [{ label: 'constructor', path: '/x', kind: 'folder' }, 'constructor'],
  ])('quick location %j', (location, text) => {
    expect(quickLocationLabel(location, t)).toBe(text);
  });

  it.each([
    ['/home/w/out/', 'Ev_DXF', 'folder', '/home/w/out/Ev_DXF/'],
    ['/', 'plan.pdf', 'file', '/plan.pdf'],
    ['C:\\Jobs', 'plan.pdf', 'file', 'C:\\Jobs\\plan.pdf'],
    ['  ', 'plan.pdf', 'file', null],
  ] as const)('target of %j and %j', (folder, name, mode, path) => {
    expect(targetPathPreview(folder, name, mode)).toBe(path);
  });
});

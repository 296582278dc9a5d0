import { describe, expect, it, vi } from 'vitest';
import { BUILT_IN_PACKS } from '../i18n/builtInPacks.ts';
import type { CuttingTemplate, OptimizationResult } from '../ipc/engineRecords.ts';
import { defaultAppSettings } from '../settings/appSettings.ts';
import { exportAssemblyJpg, exportCutSheetsJpg, exportDxf, exportReportPdf, type ExportDeps, type ExportJob } from './exportActions.ts';

const now = Date.parse('2026-12-16T09:00:00Z');
const template = (id: string): CuttingTemplate => ({ template_id: id, repeat_count: 1, placements: [], cut_count: 1 });
const result: OptimizationResult = { total_sheets: 2, panels: [], templates: [template('T-1'), template('T-2')] };

function harness(dxf: (t: CuttingTemplate) => Promise<string> = async (t) => `DXF ${t.template_id}`) {
  const calls: unknown[][] = [];
  const deps: ExportDeps = {
    writers: {
      saveFile: async (...args) => void calls.push(['file', ...args]),
      saveBatch: async (...args) => void calls.push(['batch', ...args]),
    },
    exportTemplateDxf: (t) => dxf(t),
    audit: (...args) => void calls.push(['audit', ...args]),
    notice: (text) => void calls.push(['notice', text]),
    t: (key) => `[${key}]`,
    nowMs: () => now,
  };
  const settings = defaultAppSettings();
  const job: ExportJob = {
    recordId: 'run-1',
    projectName: 'Kat 3 / Blok-A',
    materialName: 'MDF',
    customerName: null,
    areas: [],
    result,
    sheet: { id: 's', width: 2440, height: 1220, kerf: 4 } as ExportJob['sheet'],
    company: settings.company,
    offcutRule: settings.offcutRule,
    pack: BUILT_IN_PACKS.find((p) => p.code === 'ar')!,
  };
  return { calls, deps, job };
}

const jpg = (name: string) => ({ fileName: name, bytes: new Uint8Array([0xff, 0xd8]) });

describe('export actions', () => {
  it('DXF files are asked for first; a failing template writes and records nothing', async () => {
    const { calls, deps, job } = harness(async (t) => {
      if (t.template_id === 'T-2') throw new Error('bad template');
      return 'ok';
    });
    await expect(exportDxf(deps, job, result.templates, false)).rejects.toThrow('bad template');
    expect(calls).toEqual([]);
  });

  it('several DXF files go as one batch with the labels switch passed on', async () => {
    const seen: boolean[] = [];
    const { calls, deps, job } = harness();
    deps.exportTemplateDxf = async (t, _s, options) => {
      seen.push(options.includeLabels);
      return t.template_id;
    };
    await exportDxf(deps, job, result.templates, true);
    expect(seen).toEqual([true, true]);
    expect(calls[0].slice(0, 3)).toEqual(['batch', 'dxf', 'Kat_3_Blok-A_2026-12-16_DXF']);
    expect((calls[0][3] as { fileName: string }[]).map((f) => f.fileName)).toEqual(['T-1_2440x1220.dxf', 'T-2_2440x1220.dxf']);
    expect(calls[1]).toEqual(['audit', 'EXPORT_DXF', 'run-1', 'Kat 3 / Blok-A', '2 DXF']);
  });

  it('one DXF file goes to the single-file writer', async () => {
    const { calls, deps, job } = harness();
    await exportDxf(deps, job, [template('T-9')], false);
    expect(calls[0].slice(0, 3)).toEqual(['file', 'dxf', 'T-9_2440x1220.dxf']);
    expect(calls[0][4]).toBe('application/dxf');
    expect(calls[1]).toEqual(['audit', 'EXPORT_DXF', 'run-1', 'Kat 3 / Blok-A', '1 DXF']);
  });

  it.each([
    ['cutting sheets', exportCutSheetsJpg, 'jpg_sheets', 'Kat_3_Blok-A_2026-12-16_JPG', 'EXPORT_JPG_CUT', '[exportDest.noCutSheetsJpg]'],
    ['assembly maps', exportAssemblyJpg, 'jpg_assembly', 'Kat_3_Blok-A_2026-12-16_MONTAJ_JPG', 'EXPORT_JPG_ASSEMBLY', '[exportDest.noAssemblyJpg]'],
  ] as const)('%s: a batch folder, or a notice when there is nothing to draw', async (_, action, category, folder, auditAction, emptyNotice) => {
    const { calls, deps, job } = harness();
    await action(deps, job, async () => [jpg('01_a.jpg'), jpg('02_b.jpg'), jpg('03_c.jpg')]);
    expect(calls[0].slice(0, 3)).toEqual(['batch', category, folder]);
    expect(calls[0][4]).toBe('image/jpeg');
    expect(calls[1]).toEqual(['audit', auditAction, 'run-1', 'Kat 3 / Blok-A', '3 JPG']);

    const empty = harness();
    await action(empty.deps, empty.job, async () => []);
    expect(empty.calls).toEqual([['notice', emptyNotice]]);
  });

  it('the full report goes as a PDF named for the project and the language', async () => {
    const { calls, deps, job } = harness();
    const render = vi.fn(async (..._args: unknown[]) => new Uint8Array([0x25, 0x50]));
    await exportReportPdf(deps, { ...job, customerName: 'Acme' }, render);
    expect(render.mock.calls[0][3]).toMatchObject({ kind: 'FULL', projectName: 'Kat 3 / Blok-A', materialName: 'MDF', customerName: 'Acme' });
    expect(calls[0].slice(0, 3)).toEqual(['file', 'pdf_report', 'Kat_3_Blok-A_kesim_raporu_ar.pdf']);
    expect(calls[1]).toEqual(['audit', 'EXPORT_PDF', 'run-1', 'Kat 3 / Blok-A', 'FULL PDF']);
  });
});

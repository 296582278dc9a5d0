// Whole-job work of the projects home: duplicate, delete, the .kavjob export and import, and the
// export writers every file of the interface goes through (a standing folder, or the dialog).

import type { AppSettings, ExportCategory } from '../settings/appSettings.ts';
import { isoNow, makeId } from '../ipc/ids.ts';
import { exportJobFile as sealJobFile, importJobFile as openJobFile, jobFileName } from '../workspace/jobFile.ts';
import type { JobRecord } from '../workspace/workspaceModel.ts';
import { stationLabel, type HandlerContext, type RecordChange } from './recordChange.ts';

export function duplicateJob(ctx: HandlerContext, run: JobRecord): RecordChange<JobRecord> {
  const now = isoNow(ctx.nowMs);
  const copy: JobRecord = {
    ...structuredClone(run),
    id: makeId('run-', 4, ctx.nowMs),
    name: `${run.name} ${ctx.t('areas.copySuffix')}`,
    createdAt: now,
    updatedAt: now,
    status: run.result ? 'READY_FOR_CUT' : 'DRAFT',
    stockSync: null,
    warehouseDispatchedAt: null,
    warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null,
    warehouseReturnCompletedBy: null,
  };
  return {
    tables: { savedRuns: [copy, ...ctx.tables.savedRuns] },
    audit: [ctx.audit('JOB_DUPLICATED', copy.id, copy.name, run.name)],
    result: copy,
  };
}

// The stock a deleted job moved stays where it is; the JOB_DELETED entry lets a stale merge drop
// the job on the holder too.
export function deleteJob(ctx: HandlerContext, id: string): RecordChange<JobRecord | null> {
  const gone = ctx.tables.savedRuns.find((r) => r.id === id) ?? null;
  if (!gone) return { result: null };
  return {
    tables: { savedRuns: ctx.tables.savedRuns.filter((r) => r.id !== id) },
    audit: [ctx.audit('JOB_DELETED', id, gone.name, gone.name)],
    result: gone,
  };
}

interface JobExport {
  fileName: string;
  bytes: Uint8Array;
  change: RecordChange;
}

export function exportJob(ctx: HandlerContext, run: JobRecord): JobExport {
  const safe = run.name.replace(/[^A-Za-z0-9_-]+/g, '_');
  const fileName = jobFileName(safe);
  return {
    fileName,
    bytes: sealJobFile(run, stationLabel(ctx), ctx.nowMs),
    change: { audit: [ctx.audit('EXPORT_KAVJOB', run.id, run.name, fileName)] },
  };
}

// Fails with the container's or the envelope's own text; nothing changes then.
export function importJob(ctx: HandlerContext, bytes: Uint8Array, fileName: string): RecordChange<JobRecord> {
  const run = openJobFile(bytes, ctx.nowMs);
  return {
    tables: { savedRuns: [run, ...ctx.tables.savedRuns] },
    audit: [ctx.audit('IMPORT_KAVJOB', run.id, run.name, fileName)],
    result: run,
  };
}

// ---- export writers ----

export interface PendingExport {
  category: ExportCategory;
  title: string;
  mode: 'file' | 'folder';
  defaultName: string;
  fileBytes?: Uint8Array;
  batchFiles?: { fileName: string; bytes: Uint8Array }[];
  mimeType?: string;
}

// The folder a category saves to without asking, or null when the dialog must ask.
export function standingDirectory(settings: AppSettings, category: ExportCategory): string | null {
  const rule = settings.exportRules[category];
  const dir = rule?.directory.trim() ?? '';
  return rule?.dontAskAgain && dir !== '' ? dir : null;
}

export const categoryTitle = (t: HandlerContext['t'], category: ExportCategory) => t(`settingsModal.cat.${category}`);

export function batchNotice(t: HandlerContext['t'], category: ExportCategory, count: number, path: string): string {
  return t(category === 'dxf' ? 'exportDest.savedDxfBatchToast' : 'exportDest.savedBatchToast', { count, path });
}

// The folder the person last chose for a kind of export: the dialog starts there next time, and
// still asks.
export function withLastDirectory(settings: AppSettings, category: ExportCategory, directory: string): AppSettings {
  const dir = directory.trim();
  const rule = settings.exportRules[category];
  if (dir === '' || rule?.directory === dir) return settings;
  return { ...settings, exportRules: { ...settings.exportRules, [category]: { directory: dir, dontAskAgain: rule?.dontAskAgain ?? false } } };
}

export function withStandingRule(settings: AppSettings, category: ExportCategory, directory: string): AppSettings {
  return {
    ...settings,
    exportRules: { ...settings.exportRules, [category]: { directory: directory.trim(), dontAskAgain: true } },
  };
}

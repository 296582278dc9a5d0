// The file exports of a finished job: DXF files through the back end's writer, the full PDF report
// and the JPEG sheets and maps drawn by the interface, each handed to the root's export writers
// (a pinned folder, or the destination dialog) and recorded in the activity log.

import type { LanguagePack } from '../i18n/types.ts';
import type { CuttingTemplate, OptimizationResult, StockSheet, TargetArea } from '../ipc/engineRecords.ts';
import type { OffcutRule } from '../result/resultModel.ts';
import type { CompanyHeader, ExportCategory } from '../settings/appSettings.ts';
import { batchFolderName, reportPdfFileName } from './exportNames.ts';
import { dxfWritePlan, type NamedFile, type WritePlan } from './exportPlan.ts';
import type { AuditAction } from '../ipc/records.ts';

export interface ExportWriters {
  saveFile(category: ExportCategory, fileName: string, bytes: Uint8Array, mimeType: string, title?: string): Promise<void>;
  saveBatch(category: ExportCategory, folderName: string, files: NamedFile[], mimeType?: string): Promise<void>;
}

interface ReportOptions {
  kind: 'FULL';
  projectName: string;
  materialName: string;
  customerName: string | null;
  company: Pick<CompanyHeader, 'companyName' | 'logoDataUrl'>;
  areas: TargetArea[];
  // The rule the preview and the JPEG sheets count offcuts by.
  offcutRule: OffcutRule;
}

interface CutSheetOptions {
  projectName: string;
  materialName: string;
  company: Pick<CompanyHeader, 'companyName' | 'logoDataUrl'>;
  offcutRule: OffcutRule;
  // For the mount codes of labels the interface builds itself.
  areas: TargetArea[];
}

interface AssemblyOptions {
  projectName: string;
  materialName: string;
  company: Pick<CompanyHeader, 'companyName' | 'logoDataUrl'>;
  areas: TargetArea[];
}

// The interface's page drawing; an action whose drawing is missing is not offered.
export interface ExportRenderers {
  reportPdfBytes: (result: OptimizationResult, sheet: StockSheet, pack: LanguagePack, options: ReportOptions) => Promise<Uint8Array>;
  renderCutSheetJpgs: (result: OptimizationResult, sheet: StockSheet, pack: LanguagePack, options: CutSheetOptions) => Promise<NamedFile[]>;
  renderAssemblyJpgs: (result: OptimizationResult, sheet: StockSheet, pack: LanguagePack, options: AssemblyOptions) => Promise<NamedFile[]>;
}

export interface ExportJob {
  recordId: string | null;
  projectName: string;
  materialName: string;
  customerName: string | null;
  areas: TargetArea[];
  result: OptimizationResult;
  sheet: StockSheet;
  company: CompanyHeader;
  offcutRule: OffcutRule;
  pack: LanguagePack;
}

export interface ExportDeps {
  writers: ExportWriters;
  exportTemplateDxf: (template: CuttingTemplate, sheet: StockSheet, options: { includeLabels: boolean }) => Promise<string>;
  audit: (action: AuditAction, targetId: string | null, targetName: string, summary: string) => void;
  notice: (text: string) => void;
  t: (key: string, values?: Record<string, unknown>) => string;
  nowMs: () => number;
}

async function write(writers: ExportWriters, plan: WritePlan): Promise<void> {
  if (plan.kind === 'single') await writers.saveFile(plan.category, plan.file.fileName, plan.file.bytes, plan.mimeType);
  else await writers.saveBatch(plan.category, plan.folderName, plan.files, plan.mimeType);
}

const companyOf = (job: ExportJob) => ({ companyName: job.company.companyName, logoDataUrl: job.company.logoDataUrl });

// Every text is asked for before anything is written, so a failing template saves nothing.
export async function exportDxf(deps: ExportDeps, job: ExportJob, templates: readonly CuttingTemplate[], includeLabels: boolean): Promise<void> {
  if (templates.length === 0) return;
  const texts: string[] = [];
  for (const template of templates) texts.push(await deps.exportTemplateDxf(template, job.sheet, { includeLabels }));
  await write(deps.writers, dxfWritePlan(templates, texts, job.sheet, job.projectName, deps.nowMs()));
  deps.audit('EXPORT_DXF', job.recordId, job.projectName, `${templates.length} DXF`);
}

const JPG_BATCHES = {
  sheets: { category: 'jpg_sheets', folder: 'JPG', empty: 'exportDest.noCutSheetsJpg', action: 'EXPORT_JPG_CUT' },
  maps: { category: 'jpg_assembly', folder: 'MONTAJ_JPG', empty: 'exportDest.noAssemblyJpg', action: 'EXPORT_JPG_ASSEMBLY' },
} as const;

async function saveJpgBatch(deps: ExportDeps, job: ExportJob, files: NamedFile[], kind: keyof typeof JPG_BATCHES): Promise<void> {
  const batch = JPG_BATCHES[kind];
  if (files.length === 0) {
    deps.notice(deps.t(batch.empty));
    return;
  }
  await deps.writers.saveBatch(batch.category, batchFolderName(job.projectName, batch.folder, deps.nowMs()), files, 'image/jpeg');
  deps.audit(batch.action, job.recordId, job.projectName, `${files.length} JPG`);
}

export async function exportCutSheetsJpg(deps: ExportDeps, job: ExportJob, render: NonNullable<ExportRenderers['renderCutSheetJpgs']>): Promise<void> {
  const options = { projectName: job.projectName, materialName: job.materialName, company: companyOf(job), offcutRule: job.offcutRule, areas: job.areas };
  await saveJpgBatch(deps, job, await render(job.result, job.sheet, job.pack, options), 'sheets');
}

export async function exportAssemblyJpg(deps: ExportDeps, job: ExportJob, render: NonNullable<ExportRenderers['renderAssemblyJpgs']>): Promise<void> {
  const options = { projectName: job.projectName, materialName: job.materialName, company: companyOf(job), areas: job.areas };
  await saveJpgBatch(deps, job, await render(job.result, job.sheet, job.pack, options), 'maps');
}

export async function exportReportPdf(deps: ExportDeps, job: ExportJob, render: NonNullable<ExportRenderers['reportPdfBytes']>): Promise<void> {
  const bytes = await render(job.result, job.sheet, job.pack, {
    kind: 'FULL',
    projectName: job.projectName,
    materialName: job.materialName,
    customerName: job.customerName,
    company: companyOf(job),
    areas: job.areas,
    offcutRule: job.offcutRule,
  });
  await deps.writers.saveFile('pdf_report', reportPdfFileName(job.projectName, job.pack.code), bytes, 'application/pdf');
  deps.audit('EXPORT_PDF', job.recordId, job.projectName, 'FULL PDF');
}

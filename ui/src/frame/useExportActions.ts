// The root's export actions of the active job: each sets the busy flag while it runs, shows its
// failure in the root's error banner and leaves the success notices to the writers.
import { useMemo, useRef } from 'react';
import type { ProjectTab } from './projectTab';
import type { LanguagePack } from '../i18n/types';
import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords';
import type { OffcutRule } from '../result/resultModel';
import type { CompanyHeader } from '../settings/appSettings';
import { exportAssemblyJpg, exportCutSheetsJpg, exportDxf, exportReportPdf, type ExportDeps, type ExportJob, type ExportRenderers, type ExportWriters } from '../report/exportActions';
import { errorMessage } from '../ipc/commandError';
import type { AuditAction } from '../ipc/records';

interface ExportActionInput {
  t: ExportDeps['t'];
  pack: LanguagePack;
  tab: ProjectTab | null;
  materialName: string;
  sheet: StockSheet | null;
  offcutRule: OffcutRule;
  company: CompanyHeader;
  showCustomers: boolean;
  writers: ExportWriters;
  exportTemplateDxf: ExportDeps['exportTemplateDxf'];
  audit: (action: AuditAction, targetId: string | null, targetName: string | null, summary: string) => unknown;
  setExporting: (busy: boolean) => void;
  setError: (text: string | null) => void;
  notice: (text: string) => void;
  closeDxfDialog: () => void;
  renderers: ExportRenderers;
  // Asked when an export is pressed: whoever is signed in then must have the right.
  mayExport: () => boolean;
}

export function useExportActions(input: ExportActionInput) {
  const ref = useRef(input);
  ref.current = input;
  const { reportPdfBytes, renderCutSheetJpgs, renderAssemblyJpgs } = input.renderers;

  return useMemo(() => {
    const deps = (): ExportDeps => {
      const x = ref.current;
      return {
        writers: x.writers,
        exportTemplateDxf: x.exportTemplateDxf,
        audit: x.audit,
        notice: x.notice,
        t: x.t,
        nowMs: () => Date.now(),
      };
    };
    const job = (): ExportJob | null => {
      const x = ref.current;
      const result = x.tab?.result;
      if (!x.tab || !result || !x.sheet) return null;
      return {
        recordId: x.tab.recordId,
        projectName: x.tab.projectName,
        materialName: x.materialName,
        customerName: x.showCustomers ? x.tab.customerName : null,
        areas: x.tab.areas,
        result,
        sheet: x.sheet,
        company: x.company,
        offcutRule: x.offcutRule,
        pack: x.pack,
      };
    };
    const busy = async (work: (current: ExportJob) => Promise<void>) => {
      const x = ref.current;
      if (!x.mayExport()) {
        x.setError(x.t('rbac.actionRefused'));
        return;
      }
      const current = job();
      if (!current) return;
      x.setExporting(true);
      x.setError(null);
      try {
        await work(current);
      } catch (error) {
        ref.current.setError(errorMessage(error));
      } finally {
        ref.current.setExporting(false);
      }
    };
    return {
      exportDxfFiles: (templates: CuttingTemplate[], options: { includeLabels: boolean }) => {
        ref.current.closeDxfDialog();
        return busy((current) => exportDxf(deps(), current, templates, options.includeLabels));
      },
      exportCutSheetsJpg: () => void busy((current) => exportCutSheetsJpg(deps(), current, renderCutSheetJpgs)),
      exportAssemblyJpg: () => void busy((current) => exportAssemblyJpg(deps(), current, renderAssemblyJpgs)),
      exportFullReportPdf: () => void busy((current) => exportReportPdf(deps(), current, reportPdfBytes)),
    };
  }, [reportPdfBytes, renderCutSheetJpgs, renderAssemblyJpgs]);
}

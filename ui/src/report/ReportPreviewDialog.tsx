import { useEffect, useRef, useState } from 'react';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { ipcClient } from '../ipc/ipcClient';
import { useI18n } from '../i18n/i18nContext.ts';
import type { OptimizationResult, StockSheet } from '../ipc/engineRecords';
import type { OffcutRule } from '../result/resultModel';
import type { ExportCategory } from '../settings/appSettings';
import { previewPdfFileName, type ReportKind } from './exportNames';
import { printPages } from '../pages/printPages.ts';
import { REPORT_KINDS, type RenderedReport } from './reportRenderer';
import { drawReport } from './reportWorkers';
import type { ReportArea, ReportCompany } from './reportPages';
import { errorMessage } from '../ipc/commandError';

interface ReportPreviewDialogProps {
  open: boolean;
  initialKind?: string;
  result: OptimizationResult | null;
  sheet: StockSheet | null | undefined;
  areas?: readonly ReportArea[] | null;
  projectName?: string | null;
  materialName?: string | null;
  customerName?: string | null;
  company?: ReportCompany | null;
  offcutRule?: OffcutRule | null;
  onSavePdfBytes: (category: ExportCategory, fileName: string, bytes: Uint8Array, mimeType: string) => unknown;
  onClose: () => void;
}

const TITLE_KEY: Record<ReportKind, string> = {
  SUMMARY: 'reportPreview.summaryTitle',
  CUTTING: 'reportPreview.cuttingTitle',
  ASSEMBLY: 'reportPreview.assemblyTitle',
  FULL: 'reportPreview.fullTitle',
};
const TAB_KEY: Record<ReportKind, string> = {
  SUMMARY: 'reportPreview.tabSummary',
  CUTTING: 'reportPreview.tabCutting',
  ASSEMBLY: 'reportPreview.tabAssembly',
  FULL: 'reportPreview.tabFull',
};
const ZOOMS = [75, 100, 125] as const;
const NO_PAGES: RenderedReport['pages'] = [];
const PAGE_PX = 620;

// The pages' pictures as blob URLs: an image of a data URL is decoded from its text on the page's
// thread as it is set, which for a report of sixty pages holds the page for a good part of a
// second. Where blob URLs cannot be made, the data URLs are shown.
// None until the URLs of these pages are made.
const blobUrls = () => typeof URL.createObjectURL === 'function' && typeof Blob !== 'undefined';

function usePageUrls(pages: RenderedReport['pages']): string[] | null {
  const [urls, setUrls] = useState<{ of: RenderedReport['pages']; urls: string[] } | null>(null);
  useEffect(() => {
    if (!blobUrls()) return;
    const made = pages.map((page) => URL.createObjectURL(page.jpegBlob ?? new Blob([page.jpegBytes as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' })));
    setUrls({ of: pages, urls: made });
    return () => made.forEach((url) => URL.revokeObjectURL(url));
  }, [pages]);
  if (!blobUrls()) return pages.map((page) => page.dataUrl);
  return urls?.of === pages ? urls.urls : null;
}

const asKind = (value: string | undefined): ReportKind => (REPORT_KINDS as readonly string[]).includes(value ?? '') ? (value as ReportKind) : 'FULL';

export function ReportPreviewDialog(props: ReportPreviewDialogProps) {
  if (!props.open || !props.result) return null;
  return <ReportPreviewBody {...props} result={props.result} />;
}

function ReportPreviewBody(props: ReportPreviewDialogProps & { result: OptimizationResult }) {
  const { t, activePack } = useI18n();
  const [kind, setKind] = useState<ReportKind>(() => asKind(props.initialKind));
  const [zoom, setZoom] = useState<number>(100);
  const [report, setReport] = useState<(RenderedReport & { kind: ReportKind }) | null>(null);
  const [rendering, setRendering] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<'print' | 'save' | null>(null);
  // The pages drawn so far of the rendering under way.
  const [progress, setProgress] = useState<{ page: number; total: number } | null>(null);
  const run = useRef(0);

  useEffect(() => setKind(asKind(props.initialKind)), [props.initialKind]);

  const { result, sheet, areas, projectName, materialName, customerName, company, offcutRule } = props;
  useEffect(() => {
    const mine = ++run.current;
    setRendering(true);
    setError(null);
    setProgress(null);
    const drawn = (page: number, total: number) => void (run.current === mine && setProgress({ page, total }));
    drawReport(result, sheet, activePack, { kind, projectName, materialName, customerName, company, areas, offcutRule }, drawn)
      .then((rendered) => {
        if (run.current !== mine) return;
        setReport({ ...rendered, kind });
      })
      .catch((e: unknown) => {
        if (run.current === mine) setError(errorMessage(e));
      })
      .finally(() => {
        if (run.current === mine) setRendering(false);
      });
  }, [kind, activePack, result, sheet, areas, projectName, materialName, customerName, company, offcutRule]);
  useEffect(() => () => void (run.current += 1), []);

  const pages = report?.pages ?? NO_PAGES;
  const urls = usePageUrls(pages);
  // Busy from the moment the kind changes, before the new rendering has started.
  const stale = rendering || report?.kind !== kind || urls === null;
  const firstRendering = stale && !report;
  const drawing = stale && progress && progress.total > 1 ? t('pdf.pageOf', { page: progress.page, total: progress.total }) : null;
  const count = drawing ?? (firstRendering ? '…' : t('reportPreview.pageCount', { count: pages.length }));
  const project = projectName?.trim() || '-';
  const ready = !!report && !stale;

  const print = async () => {
    if (!report) return;
    setBusy('print');
    setError(null);
    try {
      await printPages(report.pages, { pdfBytes: report.toPdfBytes(), exactScale: false }, ipcClient);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
    }
  };

  const save = async () => {
    if (!report) return;
    setBusy('save');
    setError(null);
    try {
      const name = previewPdfFileName(projectName ?? '', kind, activePack.code);
      await props.onSavePdfBytes(kind === 'SUMMARY' ? 'pdf_summary' : 'pdf_report', name, report.toPdfBytes(), 'application/pdf');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
    }
  };

  const pill = (active: boolean) =>
    `inline-flex h-8 items-center rounded border px-3 text-xs font-semibold ${
      active ? 'border-gold bg-gold/15 text-ink' : 'border-subtle bg-surface text-ink-secondary hover:border-strong'
    }`;

  return (
    <DialogFrame
      title={t(TITLE_KEY[kind])}
      subtitle={
        <span data-testid="report-preview-count">
          <bdi>{project}</bdi>
          {' · '}
          {count}
        </span>
      }
      closeLabel={t('common.close')}
      onClose={props.onClose}
      widthClass="max-w-5xl"
    >
      <div className="flex flex-wrap items-center gap-2 border-b border-subtle bg-elevated px-5 py-2">
        <div role="group" className="flex flex-wrap gap-1">
          {REPORT_KINDS.map((k) => (
            <button key={k} type="button" aria-pressed={kind === k} data-testid={`report-kind-${k}`} onClick={() => setKind(k)} className={pill(kind === k)}>
              {t(TAB_KEY[k])}
            </button>
          ))}
        </div>
        <div role="group" className="flex gap-1">
          {ZOOMS.map((z) => (
            <button key={z} type="button" aria-pressed={zoom === z} onClick={() => setZoom(z)} className={pill(zoom === z)}>
              <bdi>{`${z}%`}</bdi>
            </button>
          ))}
        </div>
        <div className="ms-auto flex gap-2">
          <button type="button" data-testid="report-print" disabled={!ready || busy !== null} onClick={() => void print()} className={DIALOG_BUTTON}>
            {busy === 'print' ? t('reportPreview.printing') : t('reportPreview.printBtn')}
          </button>
          <button type="button" data-testid="report-save" disabled={!ready || busy !== null} onClick={() => void save()} className={DIALOG_BUTTON}>
            {busy === 'save' ? t('exportDest.saving') : t('reportPreview.savePdfBtn')}
          </button>
        </div>
      </div>
      {error && (
        <p role="alert" data-testid="report-preview-error" className="border-b border-status-danger bg-status-danger-bg px-5 py-2 text-xs font-semibold text-status-danger">
          {error}
        </p>
      )}
      <div className="min-h-0 flex-1 overflow-auto bg-[var(--canvas-backdrop)] p-4" data-testid="report-preview-pages" data-kind={report?.kind} aria-busy={stale}>
        {firstRendering && <p className="py-16 text-center text-sm text-ink-secondary">{t('reportPreview.rendering')}</p>}
        <div className={`flex flex-col items-center gap-4 ${stale && report ? 'opacity-60' : ''}`}>
          {(urls ?? []).map((url, i) => (
            <img
              key={i}
              src={url}
              alt={`${i + 1} / ${pages.length}`}
              width={(PAGE_PX * zoom) / 100}
              // Sized before it loads, so pages far below the view wait until they are scrolled to.
              loading="lazy"
              decoding="async"
              style={{ width: `${(PAGE_PX * zoom) / 100}px`, height: 'auto', aspectRatio: `${pages[i].widthPt} / ${pages[i].heightPt}`, maxWidth: 'none' }}
              className="block bg-white shadow-lg"
              data-testid="report-page"
            />
          ))}
        </div>
      </div>
    </DialogFrame>
  );
}

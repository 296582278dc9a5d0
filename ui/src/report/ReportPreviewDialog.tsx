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
import { drawReport, previewReport } from './reportWorkers';
import { PAGE_H, PAGE_W, REPORT_SCALE, type ReportArea, type ReportCompany } from './reportPages';
import type { DrawnPage, PageSession } from '../pages/pagePool';
import { onceAFrame } from '../pages/onceAFrame';
import type { ExportBytes } from '../pages/jpegPdf';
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
  onSavePdfBytes: (category: ExportCategory, fileName: string, bytes: ExportBytes, mimeType: string) => unknown;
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
const PAGE_PX = 620;

// The preview's pages are drawn for the widest zoom at the screen's pixel density: sharp at every
// zoom and a small share of the file's pixels, so the first shows at once and the others are drawn
// as they come into view. The file and the print are drawn at full resolution when asked for.
function previewScale(): number {
  const density = typeof window !== 'undefined' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
  return Math.min(REPORT_SCALE, (PAGE_PX * (ZOOMS[ZOOMS.length - 1] / 100) * density) / PAGE_W);
}

// Pages a screen above and below the view are drawn before they are scrolled to.
const AHEAD = '100% 0px';

// A drawn page's picture as a blob URL: an image of a data URL is decoded from its text on the
// page's thread as it is set.
const blobUrls = () => typeof URL.createObjectURL === 'function' && typeof Blob !== 'undefined';
const pictureUrl = (page: DrawnPage) =>
  blobUrls() ? URL.createObjectURL(page.blob ?? new Blob([page.bytes as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' })) : page.dataUrl;

interface Preview {
  kind: ReportKind;
  total: number | null;
  urls: (string | undefined)[];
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
  const [preview, setPreview] = useState<Preview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<'print' | 'save' | null>(null);
  // The file's pages drawn so far while a print or save draws them.
  const [progress, setProgress] = useState<{ page: number; total: number } | null>(null);
  // The pages of what is shown, asked for page by page; and its file, drawn once when first asked for.
  const session = useRef<{ pages: PageSession; ask: (page: number) => void; file: Promise<RenderedReport> | null } | null>(null);
  const pagesBox = useRef<HTMLDivElement | null>(null);
  const observer = useRef<IntersectionObserver | null>(null);

  useEffect(() => setKind(asKind(props.initialKind)), [props.initialKind]);

  const { result, sheet, areas, projectName, materialName, customerName, company, offcutRule } = props;
  useEffect(() => {
    const options = { kind, projectName, materialName, customerName, company, areas, offcutRule };
    const pages = previewReport(result, sheet, activePack, options, previewScale());
    const made: string[] = [];
    let over = false;
    const asked = new Set<number>();
    const ask = (page: number) => {
      if (over || asked.has(page)) return;
      asked.add(page);
      pages.page(page).then(
        (drawn) => {
          if (over) return;
          const url = pictureUrl(drawn);
          if (blobUrls()) made.push(url);
          setPreview((shown) => {
            if (!shown || shown.kind !== kind) return shown;
            const urls = shown.urls.slice();
            urls[page] = url;
            return { ...shown, urls };
          });
        },
        (e: unknown) => void (over || setError(errorMessage(e))),
      );
    };
    session.current = { pages, ask, file: null };
    setPreview({ kind, total: null, urls: [] });
    setError(null);
    setProgress(null);
    pages.total.then(
      (total) => {
        if (over) return;
        setPreview((shown) => (shown?.kind === kind ? { ...shown, total } : shown));
        if (total > 0) ask(0);
      },
      (e: unknown) => void (over || setError(errorMessage(e))),
    );
    // Pages come into view as the person scrolls; without an observer every page is asked for.
    if (typeof IntersectionObserver === 'undefined') {
      void pages.total.then((total) => Array.from({ length: total }, (_, i) => ask(i)), () => undefined);
    } else {
      observer.current = new IntersectionObserver(
        (entries) => entries.forEach((entry) => entry.isIntersecting && ask(Number((entry.target as HTMLElement).dataset.page))),
        { root: pagesBox.current, rootMargin: AHEAD },
      );
    }
    return () => {
      over = true;
      pages.end();
      observer.current?.disconnect();
      observer.current = null;
      made.forEach((url) => URL.revokeObjectURL(url));
    };
  }, [kind, activePack, result, sheet, areas, projectName, materialName, customerName, company, offcutRule]);

  const total = preview?.kind === kind ? preview.total : null;
  const urls = preview?.kind === kind ? preview.urls : [];
  // Busy until the page count is known and the first page is shown.
  const stale = total === null || (total > 0 && !urls[0]);
  const drawing = progress && progress.total > 1 ? t('pdf.pageOf', { page: progress.page, total: progress.total }) : null;
  const count = drawing ?? (total === null ? '…' : t('reportPreview.pageCount', { count: total }));
  const project = projectName?.trim() || '-';
  const ready = !stale;

  // The file's pages at full resolution, drawn once per preview, as the print or the save asks.
  const fileReport = () => {
    const current = session.current;
    if (!current) return Promise.reject(new Error('no report'));
    if (!current.file) {
      const mine = current;
      const drawn = onceAFrame((page: number, all: number) => void (session.current === mine && setProgress({ page, total: all })));
      current.file = drawReport(result, sheet, activePack, { kind, projectName, materialName, customerName, company, areas, offcutRule }, drawn);
      current.file
        .catch(() => void (mine.file = null))
        .finally(() => {
          drawn.cancel();
          if (session.current === mine) setProgress(null);
        });
    }
    return current.file;
  };

  const print = async () => {
    setBusy('print');
    setError(null);
    try {
      const report = await fileReport();
      await printPages(report.pages, { pdfBytes: report.toPdfBytes(), exactScale: false }, ipcClient);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
    }
  };

  const save = async () => {
    setBusy('save');
    setError(null);
    try {
      const report = await fileReport();
      const name = previewPdfFileName(projectName ?? '', kind, activePack.code);
      await props.onSavePdfBytes(kind === 'SUMMARY' ? 'pdf_summary' : 'pdf_report', name, report.pdfFile, 'application/pdf');
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(null);
    }
  };

  // Each page's frame, sized before it is drawn, is watched until it nears the view.
  const watch = (element: HTMLDivElement | null) => {
    if (element && observer.current) observer.current.observe(element);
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
      <div
        ref={pagesBox}
        className="min-h-0 flex-1 overflow-auto bg-[var(--canvas-backdrop)] p-4"
        data-testid="report-preview-pages"
        data-kind={stale ? undefined : kind}
        aria-busy={stale}
      >
        {total === null && <p className="py-16 text-center text-sm text-ink-secondary">{t('reportPreview.rendering')}</p>}
        <div className="flex flex-col items-center gap-4">
          {Array.from({ length: total ?? 0 }, (_, i) => (
            <PreviewPage key={`${kind}-${i}`} index={i} total={total ?? 0} url={urls[i]} width={(PAGE_PX * zoom) / 100} watch={watch} />
          ))}
        </div>
      </div>
    </DialogFrame>
  );
}

// A page's frame, sized before its picture comes; `data-shown` once the picture is on screen.
function PreviewPage({ index, total, url, width, watch }: { index: number; total: number; url: string | undefined; width: number; watch: (element: HTMLDivElement | null) => void }) {
  const [shown, setShown] = useState<string | null>(null);
  return (
    <div
      ref={watch}
      data-page={index}
      data-shown={url && shown === url ? 'true' : undefined}
      data-testid="report-page"
      style={{ width: `${width}px`, aspectRatio: `${PAGE_W} / ${PAGE_H}` }}
      className="block shrink-0 bg-white shadow-lg"
    >
      {url && <img src={url} alt={`${index + 1} / ${total}`} decoding="async" onLoad={() => setShown(url)} className="block h-full w-full" />}
    </div>
  );
}

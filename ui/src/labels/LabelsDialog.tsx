import { useMemo, useRef, useState, type ReactNode } from 'react';
import { DIALOG_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { ipcClient } from '../ipc/ipcClient';
import { useI18n } from '../i18n/i18nContext.ts';
import { translate } from '../i18n/translate';
import type { LanguagePack } from '../i18n/types';
import { printPages } from '../pages/printPages.ts';
import type { LabelFormatPreset, LabelSortOrder, LabelUnitSystem, OptimizationResult, StockSheet } from '../ipc/engineRecords';
import { importLogoFile, LOGO_ACCEPT, type AppSettings, type ExportCategory } from '../settings/appSettings';
import { useRowWindow } from '../kit/useRowWindow.ts';
import type { LabelRecord } from './labelData';
import { formatLabelSize, labelPresets, labelsCsvFileName, labelsPdfFileName } from './labelFormat';
import { drawLabelPages } from './labelPages';
import { onceAFrame } from '../pages/onceAFrame';
import type { ExportBytes } from '../pages/jpegPdf';
import { ownTextDirection } from './labelSheets';
import {
  defaultProjectTitle,
  exactScalePreset,
  filterLabels,
  labelOptions,
  labelPageCount,
  orderLabels,
  previewBars,
  previewedLabel,
  previewSketch,
  previewTexts,
} from './labelsDialogModel';
import { errorMessage } from '../ipc/commandError';

export interface LabelsDialogProps {
  open: boolean;
  onClose: () => void;
  result: OptimizationResult | null;
  sheet: StockSheet | null;
  labels: LabelRecord[];
  materialName: string;
  projectName: string;
  appSettings: AppSettings;
  onUpdateAppSettings: (next: AppSettings) => void;
  onSaveExportBytes: (category: ExportCategory, fileName: string, bytes: ExportBytes, mimeType: string, title?: string) => Promise<void> | void;
}

type Action = 'csv' | 'pdf' | 'print';
const ROW_PX = 30;
const UNITS: { id: LabelUnitSystem; key: string }[] = [
  { id: 'MM_AND_INCH', key: 'labelsModal.unitMmInch' },
  { id: 'MM', key: 'labelsModal.unitMm' },
  { id: 'INCH_FRACTIONAL', key: 'labelsModal.unitInchFrac' },
];
const ORDERS: { id: LabelSortOrder; title: string; desc: string }[] = [
  { id: 'CUTTING_ORDER', title: 'labelsModal.sortCuttingTitle', desc: 'labelsModal.sortCuttingDesc' },
  { id: 'ASSEMBLY_ORDER', title: 'labelsModal.sortAssemblyTitle', desc: 'labelsModal.sortAssemblyDesc' },
];


function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-2xs font-bold uppercase tracking-wide text-ink-secondary">{title}</h3>
      {children}
    </section>
  );
}

const choiceClass = (on: boolean) =>
  `rounded border px-2.5 py-2 text-start text-xs ${on ? 'border-gold bg-elevated text-ink' : 'border-subtle text-ink-secondary hover:border-strong'}`;

// Format, order and units stay as chosen while the dialog is closed; the rest starts afresh on
// each opening.
export function LabelsDialog(props: LabelsDialogProps) {
  const [preset, setPreset] = useState<LabelFormatPreset>('THERMAL100X50');
  const [sortOrder, setSortOrder] = useState<LabelSortOrder>('CUTTING_ORDER');
  const [units, setUnits] = useState<LabelUnitSystem>('MM_AND_INCH');
  if (!props.open) return null;
  return <LabelsDialogBody {...props} kept={{ preset, setPreset, sortOrder, setSortOrder, units, setUnits }} />;
}

interface KeptChoices {
  preset: LabelFormatPreset;
  setPreset: (v: LabelFormatPreset) => void;
  sortOrder: LabelSortOrder;
  setSortOrder: (v: LabelSortOrder) => void;
  units: LabelUnitSystem;
  setUnits: (v: LabelUnitSystem) => void;
}

function LabelsDialogBody(props: LabelsDialogProps & { kept: KeptChoices }) {
  const { t, activePack, allPacks } = useI18n();
  const { appSettings } = props;
  const { preset, setPreset, sortOrder, setSortOrder, units, setUnits } = props.kept;
  const [languageCode, setLanguageCode] = useState(activePack.code);
  const [includeBarcode, setIncludeBarcode] = useState(appSettings.defaultShowBarcode);
  const [projectTitle, setProjectTitle] = useState(() => defaultProjectTitle(props.projectName, props.materialName));
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Action | null>(null);
  const [progress, setProgress] = useState<{ page: number; total: number } | null>(null);
  const logoInput = useRef<HTMLInputElement | null>(null);

  const ordered = useMemo(() => orderLabels(props.labels, sortOrder), [props.labels, sortOrder]);
  const filtered = useMemo(() => filterLabels(ordered, search), [ordered, search]);
  const win = useRowWindow(filtered.length, ROW_PX, 208);

  const labelPack: LanguagePack = allPacks.find((p) => p.code === languageCode) ?? activePack;
  const company = appSettings.company;
  const options = labelOptions({ preset, sortOrder, units, languageCode: labelPack.code, includeBarcode, projectTitle }, company);
  const count = ordered.length;
  const pages = labelPageCount(count, preset);
  const presetTitle = t(`labelsModal.preset.${preset}.title`);
  const preview = previewedLabel(filtered, ordered, selected);
  const disabled = busy !== null || count === 0;

  const updateSettings = (patch: Partial<AppSettings>) => props.onUpdateAppSettings({ ...appSettings, ...patch });
  const updateCompany = (patch: Partial<AppSettings['company']>) => updateSettings({ company: { ...company, ...patch } });

  const run = async (action: Action, work: (told: (page: number, total: number) => void) => Promise<void>) => {
    setBusy(action);
    setError(null);
    const told = onceAFrame((page: number, total: number) => setProgress({ page, total }));
    try {
      await work(told);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      told.cancel();
      setBusy(null);
      setProgress(null);
    }
  };

  const downloadCsv = () =>
    run('csv', async () => {
      const text = await ipcClient.exportLabelsCsv(props.result, props.sheet, options);
      await props.onSaveExportBytes('labels', labelsCsvFileName(options.language, count), new TextEncoder().encode(text), 'text/csv;charset=utf-8');
    });
  const downloadPdf = () =>
    run('pdf', async (told) => {
      const drawn = await drawLabelPages(ordered, options, labelPack, told);
      await props.onSaveExportBytes('labels', labelsPdfFileName(preset, options.language, count), drawn.pdfFile, 'application/pdf');
    });
  const print = () =>
    run('print', async (told) => {
      const drawn = await drawLabelPages(ordered, options, labelPack, told);
      await printPages(drawn.pages, { pdfBytes: drawn.pdfBytes(), exactScale: exactScalePreset(preset) }, ipcClient);
    });

  const chooseLogo = async (file: File | undefined) => {
    if (!file) return;
    try {
      updateCompany({ logoDataUrl: await importLogoFile(file) });
      setError(null);
    } catch (e) {
      setError(errorMessage(e));
    }
  };

  return (
    <DialogFrame
      title={t('labelsModal.title', { count })}
      subtitle={t('labelsModal.subtitle')}
      closeLabel={t('common.close')}
      onClose={props.onClose}
      widthClass="max-w-6xl"
    >
      <div data-testid="labels-dialog" className="grid min-h-0 flex-1 grid-cols-1 gap-4 overflow-y-auto p-4 lg:grid-cols-[minmax(0,1fr)_minmax(0,1.15fr)]">
        <div className="flex min-w-0 flex-col gap-4">
          <Section title={t('labelsModal.sec1Preset')}>
            <div className="grid grid-cols-2 gap-2" role="radiogroup" aria-label={t('labelsModal.sec1Preset')}>
              {labelPresets.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  role="radio"
                  aria-checked={preset === p.id}
                  data-preset={p.id}
                  onClick={() => setPreset(p.id)}
                  className={choiceClass(preset === p.id)}
                >
                  <span className="flex flex-wrap items-center gap-1.5">
                    <span className="font-semibold text-ink">{t(p.titleKey)}</span>
                    <span className="rounded bg-topic-output-bg px-1 text-2xs text-topic-output-accent">{t(p.badgeKey)}</span>
                  </span>
                  <span className="mt-0.5 block text-2xs">{t(p.dimsKey)}</span>
                  <span className="mt-0.5 block text-2xs text-ink-muted">{t(p.hintKey)}</span>
                </button>
              ))}
            </div>
          </Section>

          <Section title={t('labelsModal.sec2Sort')}>
            <div className="grid grid-cols-2 gap-2" role="radiogroup" aria-label={t('labelsModal.sec2Sort')}>
              {ORDERS.map((o) => (
                <button key={o.id} type="button" role="radio" aria-checked={sortOrder === o.id} onClick={() => setSortOrder(o.id)} className={choiceClass(sortOrder === o.id)}>
                  <span className="block font-semibold text-ink">{t(o.title)}</span>
                  <span className="mt-0.5 block text-2xs text-ink-muted">{t(o.desc)}</span>
                </button>
              ))}
            </div>
          </Section>

          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <Section title={t('labelsModal.sec3Unit')}>
              <div className="flex flex-wrap gap-1.5" role="radiogroup" aria-label={t('labelsModal.sec3Unit')}>
                {UNITS.map((u) => (
                  <button key={u.id} type="button" role="radio" aria-checked={units === u.id} onClick={() => setUnits(u.id)} className={choiceClass(units === u.id)}>
                    {t(u.key)}
                  </button>
                ))}
              </div>
            </Section>
            <Section title={t('labelsModal.sec4Lang')}>
              <select
                aria-label={t('labelsModal.sec4Lang')}
                value={labelPack.code}
                onChange={(e) => setLanguageCode(e.target.value)}
                className="h-8 rounded border border-strong bg-elevated px-2 text-xs"
              >
                {allPacks.map((p) => (
                  <option key={p.code} value={p.code}>
                    {p.nativeName} ({p.code.toUpperCase()})
                  </option>
                ))}
              </select>
            </Section>
          </div>

          <label className="flex flex-col gap-1 text-xs">
            <span className="font-semibold text-ink-secondary">{t('labelsModal.projectTitle')}</span>
            <input
              dir="auto"
              value={projectTitle}
              onChange={(e) => setProjectTitle(e.target.value)}
              placeholder={t('labelsModal.projectTitlePh')}
              className="h-8 rounded border border-strong bg-elevated px-2 text-xs"
            />
          </label>
          <label className="flex items-center gap-2 text-xs">
            <input
              type="checkbox"
              checked={includeBarcode}
              onChange={(e) => {
                setIncludeBarcode(e.target.checked);
                updateSettings({ defaultShowBarcode: e.target.checked });
              }}
            />
            <span>{t('labelsModal.includeBarcode')}</span>
          </label>

          <Section title={t('labelsModal.companyBrandingTitle')}>
            <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
              <label className="flex flex-col gap-1 text-xs">
                <span className="text-ink-secondary">{t('settingsModal.companyName')}</span>
                <input
                  dir="auto"
                  value={company.companyName}
                  onChange={(e) => updateCompany({ companyName: e.target.value })}
                  placeholder={t('settingsModal.companyNamePh')}
                  className="h-8 rounded border border-strong bg-elevated px-2 text-xs"
                />
              </label>
              <label className="flex flex-col gap-1 text-xs">
                <span className="text-ink-secondary">{t('settingsModal.companySub')}</span>
                <input
                  dir="auto"
                  value={company.companySubtitle}
                  onChange={(e) => updateCompany({ companySubtitle: e.target.value })}
                  placeholder={t('settingsModal.companySubPh')}
                  className="h-8 rounded border border-strong bg-elevated px-2 text-xs"
                />
              </label>
            </div>
            <div className="flex flex-wrap items-center gap-2 text-xs">
              <span className="text-ink-secondary">{t('settingsModal.companyLogo')}:</span>
              {company.logoDataUrl ? (
                <img src={company.logoDataUrl} alt="" className="h-8 max-w-[6rem] rounded border border-subtle bg-white object-contain p-0.5" />
              ) : (
                <span className="text-ink-muted">{t('settingsModal.noLogo')}</span>
              )}
              <input ref={logoInput} type="file" accept={LOGO_ACCEPT} className="hidden" data-testid="labels-logo-input" onChange={(e) => void chooseLogo(e.target.files?.[0])} />
              <button type="button" className={DIALOG_BUTTON} onClick={() => logoInput.current?.click()}>
                {t('settingsModal.chooseLogo')}
              </button>
              {company.logoDataUrl && (
                <button type="button" className={DIALOG_BUTTON} onClick={() => updateCompany({ logoDataUrl: null })}>
                  {t('settingsModal.removeLogo')}
                </button>
              )}
            </div>
          </Section>
        </div>

        <div className="flex min-w-0 flex-col gap-3">
          <Section title={t('labelsModal.livePreview', { preset: presetTitle })}>
            <StickerPreview label={preview} pack={labelPack} units={units} includeBarcode={includeBarcode} projectTitle={options.project_title} company={options} />
          </Section>

          <Section title={`${t('labelsModal.listTitle')} (${filtered.length})`}>
            <input
              type="search"
              value={search}
              onChange={(e) => {
                setSearch(e.target.value);
                setSelected(0);
              }}
              placeholder={t('labelsModal.searchPh')}
              aria-label={t('labelsModal.searchPh')}
              className="h-8 rounded border border-strong bg-elevated px-2 text-xs"
            />
            <div role="table" className="rounded border border-subtle text-xs">
              <div role="row" className="grid grid-cols-[7rem_minmax(0,1fr)_7rem_6rem] gap-2 border-b border-subtle bg-elevated px-2 py-1.5 text-2xs font-semibold text-ink-secondary">
                <span role="columnheader">{t('labelsModal.colCode')}</span>
                <span role="columnheader">{t('labelsModal.colArea')}</span>
                <span role="columnheader">{t('labelsModal.colSize')}</span>
                <span role="columnheader">{t('labelsModal.colSource')}</span>
              </div>
              <div ref={win.ref} onScroll={win.onScroll} className="max-h-52 overflow-y-auto" data-testid="labels-rows">
                <div style={{ height: win.before }} />
                {filtered.slice(win.first, win.last).map((l, i) => {
                  const index = win.first + i;
                  const on = preview === l;
                  return (
                    <div
                      role="row"
                      key={`${l.serial_code}-${index}`}
                      aria-selected={on}
                      onClick={() => setSelected(index)}
                      style={{ height: ROW_PX }}
                      className={`grid cursor-pointer grid-cols-[7rem_minmax(0,1fr)_7rem_6rem] items-center gap-2 border-b border-subtle px-2 ${on ? 'bg-elevated font-semibold' : 'hover:bg-elevated'}`}
                    >
                      <span role="cell" className="truncate font-mono">
                        <bdi dir="ltr">{l.serial_code}</bdi>
                      </span>
                      <span role="cell" className="truncate">
                        <bdi>{l.area_name}</bdi>
                      </span>
                      <span role="cell" className="truncate font-mono">
                        <bdi dir="ltr">
                          {l.width}×{l.height}
                        </bdi>
                      </span>
                      <span role="cell" className="truncate font-mono">
                        <bdi dir="ltr">
                          {l.template_id} #{l.cut_order}
                        </bdi>
                      </span>
                    </div>
                  );
                })}
                <div style={{ height: win.after }} />
                {filtered.length === 0 && <p className="px-2 py-3 text-ink-muted">{t('labelsModal.noneFound')}</p>}
              </div>
            </div>
          </Section>
        </div>
      </div>

      <footer className="flex flex-col gap-2 border-t border-subtle px-4 py-3">
        {error && (
          <p role="alert" data-testid="labels-error" className="rounded border border-status-danger bg-status-danger-bg px-2 py-1.5 text-xs text-status-danger">
            {error}
          </p>
        )}
        <div className="flex flex-wrap items-center gap-2">
          <div className="min-w-0 flex-1 text-2xs text-ink-muted">
            <p className="font-semibold text-ink-secondary" data-testid="labels-summary">{t('labelsModal.footerSummary', { preset: presetTitle, count, pages })}</p>
            <p>{t('labelsModal.printTip', { pages })}</p>
          </div>
          {busy && (
            <span className="text-2xs text-ink-muted" role="status">
              {t('common.preparing')}
              {progress && progress.total > 1 && <span dir="ltr"> {t('pdf.pageOf', { page: progress.page, total: progress.total })}</span>}
            </span>
          )}
          <button type="button" className={DIALOG_BUTTON} disabled={disabled} onClick={() => void downloadCsv()}>
            {t('labelsModal.downloadCsv')}
          </button>
          <button type="button" className={DIALOG_BUTTON} disabled={disabled} onClick={() => void downloadPdf()}>
            {t('labelsModal.downloadPdf')}
          </button>
          <button type="button" className={`${DIALOG_BUTTON} border-gold`} disabled={disabled} onClick={() => void print()}>
            {t('labelsModal.printDirectBtn')}
          </button>
        </div>
      </footer>
    </DialogFrame>
  );
}

// One label as it will print, black on white in the label language, at screen size.
function StickerPreview(props: {
  label: LabelRecord | null;
  pack: LanguagePack;
  units: LabelUnitSystem;
  includeBarcode: boolean;
  projectTitle: string;
  company: { company_name: string; company_subtitle: string; company_logo_data_url: string | null };
}) {
  const { label, pack } = props;
  const tl = (key: string) => translate(pack, key);
  const box = 'rounded-md border border-strong bg-white p-3 text-black shadow-inner';
  if (!label) {
    return (
      <div className={`${box} py-10 text-center text-xs`} dir={pack.dir} data-testid="labels-preview">
        {tl('labelsModal.noneFound')}
      </div>
    );
  }
  const texts = previewTexts(label, pack);
  const sketch = previewSketch(label);
  const bars = previewBars(label.serial_code);
  const barsWidth = bars.length > 0 ? bars[bars.length - 1].x + bars[bars.length - 1].width : 1;
  const { company_name: name, company_subtitle: subtitle, company_logo_data_url: logo } = props.company;
  const title = props.projectTitle || label.template_id;
  return (
    <div className={box} dir={pack.dir} data-testid="labels-preview">
      {(logo || name) && (
        <div className="mb-1 flex items-center gap-2 border-b border-black/20 pb-1 text-2xs">
          {logo && <img src={logo} alt="" className="h-6 max-w-[5rem] object-contain grayscale" />}
          {name && (
            <bdi dir={ownTextDirection(name)} className="font-bold">
              {name}
            </bdi>
          )}
          {subtitle && (
            <span className="ms-auto truncate">
              <bdi dir={ownTextDirection(subtitle)}>{subtitle}</bdi>
            </span>
          )}
        </div>
      )}
      <div className="flex items-baseline gap-2">
        <span dir="ltr" className="text-lg font-black underline decoration-2 underline-offset-2">{label.serial_code}</span>
        {label.is_offcut && <span className="rounded border border-black px-1 text-2xs font-bold">{tl('labelsModal.offcutHeaderTag')}</span>}
        <span className="ms-auto min-w-0 truncate text-xs">
          <bdi dir={ownTextDirection(title)}>{title}</bdi>
        </span>
      </div>
      <div className="mt-1 flex gap-3 border-t border-black pt-1.5">
        <div className="min-w-0 flex-1 text-xs leading-5">
          <p className="truncate font-semibold">{texts.mountLine}</p>
          <p dir="ltr" className={`truncate font-extrabold underline ${pack.dir === 'rtl' ? 'text-end' : 'text-start'}`}>{formatLabelSize(label.width, label.height, props.units)}</p>
          <p className={`truncate ${label.is_uncut_full_sheet ? 'font-extrabold underline' : ''}`}>{texts.cutLine}</p>
        </div>
        <svg viewBox="0 0 100 70" className="h-[4.5rem] w-[6.5rem] shrink-0" aria-hidden="true">
          <polygon points={sketch.points.map((p) => p.join(',')).join(' ')} fill="#fff" stroke="#000" strokeWidth={sketch.strokeWidth} strokeLinejoin="round" />
          {sketch.inner && <rect {...sketch.inner} fill="none" stroke="#000" strokeWidth={1.5} />}
          {sketch.grain && <line {...sketch.grain} stroke="#000" strokeWidth={2} strokeDasharray="5 4" />}
        </svg>
      </div>
      {props.includeBarcode && (
        <div className="mt-2 flex flex-col items-center gap-0.5">
          <svg viewBox={`0 0 ${barsWidth} 20`} preserveAspectRatio="none" className="h-8 w-4/5" aria-hidden="true">
            {bars.map((b, i) => (
              <rect key={i} x={b.x} y={0} width={b.width} height={20} fill="#000" />
            ))}
          </svg>
          <span dir="ltr" className="font-mono text-2xs">{texts.barcodeCaption}</span>
        </div>
      )}
    </div>
  );
}

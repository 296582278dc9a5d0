import { useMemo, useState } from 'react';
import { DIALOG_BUTTON, DIALOG_PRIMARY_BUTTON, DialogFrame } from '../kit/DialogFrame.tsx';
import { useI18n } from '../i18n/i18nContext.ts';
import type { CuttingTemplate, StockSheet } from '../ipc/engineRecords';
import {
  activeRowIndex,
  chosenTemplates,
  dxfBanner,
  dxfConfirmLabel,
  dxfFooterHint,
  dxfRows,
  initialDxfSelection,
  type DxfMode,
  type Message,
} from './exportPlan';

interface DxfExportDialogProps {
  open: boolean;
  templates: CuttingTemplate[];
  sheet: StockSheet | null;
  activeTemplateIndex: number;
  initialMode: DxfMode | null;
  exporting: boolean;
  onCancel: () => void;
  onOpenDisclaimer: () => void;
  onConfirm: (templates: CuttingTemplate[], options: { includeLabels: boolean }) => void;
}

// The body mounts afresh at every opening, so the selection starts from the mode each time.
export function DxfExportDialog(props: DxfExportDialogProps) {
  return props.open ? <DxfDialogBody {...props} /> : null;
}

const SMALL_BUTTON =
  'inline-flex h-7 items-center rounded border border-subtle bg-surface px-2.5 text-2xs font-semibold text-ink-secondary hover:border-gold disabled:cursor-not-allowed disabled:opacity-50';

const BADGE = 'rounded px-1.5 py-0.5 text-2xs font-bold tracking-wide';

function DxfDialogBody(props: DxfExportDialogProps) {
  const { t } = useI18n();
  const text = (m: Message) => t(m.key, m.values);
  const rows = useMemo(() => dxfRows(props.templates, props.sheet), [props.templates, props.sheet]);
  const active = activeRowIndex(rows.length, props.activeTemplateIndex);
  const [selected, setSelected] = useState<number[]>(() => initialDxfSelection(rows, props.initialMode, active));
  const [includeLabels, setIncludeLabels] = useState(false);
  const chosen = new Set(selected);
  const cutIndices = rows.filter((r) => !r.uncut).map((r) => r.index);
  const banner = dxfBanner(rows, props.initialMode, active);
  const activeId = rows[active]?.template.template_id ?? '';
  const { exporting } = props;

  const toggle = (index: number) =>
    setSelected((current) => (current.includes(index) ? current.filter((i) => i !== index) : [...current, index].sort((a, b) => a - b)));

  return (
    <DialogFrame
      title={t('dxfModal.title')}
      subtitle={t('dxfModal.subtitle')}
      closeLabel={t('common.close')}
      onClose={props.onCancel}
      closeDisabled={exporting}
      widthClass="max-w-2xl"
    >
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-5 py-4" data-testid="dxf-dialog">
        {banner && (
          <div role="note" className="rounded-md border border-status-warning bg-status-warning-bg px-3 py-2 text-xs text-status-warning">
            <p className="font-semibold">{t('dxfModal.uncutBannerTitle')}</p>
            <p className="mt-0.5">{text(banner)}</p>
          </div>
        )}
        <div className="flex flex-wrap gap-1.5">
          <button type="button" className={SMALL_BUTTON} disabled={cutIndices.length === 0} onClick={() => setSelected(cutIndices)}>
            {t('dxfModal.selectAllCut', { count: cutIndices.length })}
          </button>
          <button type="button" className={SMALL_BUTTON} disabled={rows.length === 0} onClick={() => setSelected(rows.length ? [active] : [])}>
            <bdi>{t('dxfModal.selectActiveOnly', { id: activeId })}</bdi>
          </button>
          <button type="button" className={SMALL_BUTTON} onClick={() => setSelected(rows.map((r) => r.index))}>
            {t('dxfModal.selectAll', { count: rows.length })}
          </button>
          <button type="button" className={SMALL_BUTTON} disabled={selected.length === 0} onClick={() => setSelected([])}>
            {t('dxfModal.clearSelection')}
          </button>
        </div>
        <ul className="flex max-h-[38vh] min-h-[5rem] flex-col divide-y divide-subtle overflow-y-auto rounded-md border border-subtle" data-testid="dxf-rows">
          {rows.map((row) => {
            const tpl = row.template;
            const meta = row.uncut
              ? t('dxfModal.rowMetaUncut', { w: row.width, h: row.height, repeat: tpl.repeat_count })
              : t('dxfModal.rowMeta', { w: row.width, h: row.height, repeat: tpl.repeat_count, pieces: tpl.placements.length, cuts: tpl.cut_count ?? 0 });
            return (
              <li key={row.index}>
                <label className={`flex cursor-pointer items-start gap-2.5 px-3 py-2 hover:bg-elevated ${chosen.has(row.index) ? 'bg-elevated' : ''}`}>
                  <input
                    type="checkbox"
                    className="mt-0.5 h-4 w-4 shrink-0 accent-gold"
                    checked={chosen.has(row.index)}
                    onChange={() => toggle(row.index)}
                    aria-label={tpl.template_id}
                  />
                  <span className="min-w-0 flex-1">
                    <span className="flex flex-wrap items-center gap-1.5">
                      <span className="w-6 text-2xs tabular-nums text-ink-muted">{row.index + 1}.</span>
                      <span dir="ltr" className="font-mono text-sm font-semibold">{tpl.template_id}</span>
                      {row.index === active && <span className={`${BADGE} bg-gold text-gold-on`}>{t('dxfModal.activeBadge')}</span>}
                      {row.offcut && <span className={`${BADGE} bg-topic-stock-bg text-topic-stock-accent`}>{t('dxfModal.offcutBadge')}</span>}
                      {row.uncut && <span className={`${BADGE} bg-status-warning-bg text-status-warning`}>{t('dxfModal.uncutBadge')}</span>}
                    </span>
                    <span className="mt-0.5 block ps-[1.875rem] text-2xs text-ink-secondary">
                      <bdi>{meta}</bdi>
                    </span>
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
        <label className="flex cursor-pointer items-start gap-2.5 rounded-md border border-subtle px-3 py-2">
          <input
            type="checkbox"
            role="switch"
            className="mt-0.5 h-4 w-4 shrink-0 accent-gold"
            checked={includeLabels}
            onChange={(event) => setIncludeLabels(event.target.checked)}
          />
          <span>
            <span className="block text-xs font-semibold">{t('dxfModal.includeLabelsTitle')}</span>
            <span className="mt-0.5 block text-2xs text-ink-secondary">{t('dxfModal.includeLabelsHint')}</span>
          </span>
        </label>
        <p className="rounded-md border border-status-info bg-status-info-bg px-3 py-2 text-2xs text-status-info">
          {t('disclaimer.dxfInlineNotice')}{' '}
          <button type="button" className="font-semibold underline" onClick={props.onOpenDisclaimer}>
            {t('disclaimer.viewPolicyLink')}
          </button>
        </p>
      </div>
      <footer className="flex flex-wrap items-center gap-3 border-t border-subtle px-5 py-3">
        <p className="min-w-0 flex-1 text-2xs text-ink-secondary" data-testid="dxf-hint">
          {dxfFooterHint(rows, selected).map(text).join(' ')}
        </p>
        <button type="button" className={DIALOG_BUTTON} disabled={exporting} onClick={props.onCancel}>
          {t('common.cancel')}
        </button>
        <button
          type="button"
          className={DIALOG_PRIMARY_BUTTON}
          data-testid="dxf-confirm"
          disabled={selected.length === 0 || exporting}
          onClick={() => props.onConfirm(chosenTemplates(rows, selected), { includeLabels })}
        >
          {text(dxfConfirmLabel(selected.length, exporting))}
        </button>
      </footer>
    </DialogFrame>
  );
}

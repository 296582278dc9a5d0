import type { Translate } from '../i18n/translate.ts';

interface OutputActions {
  onPrintPreview: () => void;
  onFullReportPdf?: () => void;
  onLabels: () => void;
  onCutSheetsJpg?: () => void;
  onAssemblyJpg?: () => void;
  onDxf: () => void;
}

export function OutputsMenu(props: {
  t: Translate;
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  labelCount: number;
  exporting: boolean;
  hasSelectedTemplate: boolean;
  actions: OutputActions;
}) {
  const { t, actions } = props;
  const entries: { key: string; text: string; tag?: string; run?: () => void; disabled: boolean }[] = [
    { key: 'preview', text: t('header.printPreviewBtn'), tag: 'PDF', run: actions.onPrintPreview, disabled: false },
    { key: 'pdf', text: `💾 ${t('header.downloadPdf')}`, tag: 'PDF', run: actions.onFullReportPdf, disabled: props.exporting },
    { key: 'labels', text: `🏷 ${t('header.partLabels', { count: props.labelCount })}`, run: actions.onLabels, disabled: false },
    { key: 'jpg', text: `🖼 ${t('header.exportJpgBatch')}`, run: actions.onCutSheetsJpg, disabled: props.exporting },
    { key: 'jpg-assembly', text: `🗺 ${t('header.exportAssemblyJpgBatch')}`, run: actions.onAssemblyJpg, disabled: props.exporting },
    { key: 'dxf', text: '📐 AutoCAD DXF (R2000)', run: actions.onDxf, disabled: !props.hasSelectedTemplate || props.exporting },
  ];
  return (
    <div className="relative" data-tour="outputs-menu" data-popover="outputs">
      <button type="button" aria-expanded={props.open} aria-busy={props.exporting} onClick={props.onToggle} className="flex h-8 items-center gap-1.5 rounded-md border border-topic-output bg-topic-output-bg px-2.5 text-xs font-semibold text-topic-output-accent">
        {props.exporting ? (
          <span className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />
        ) : (
          <span aria-hidden="true">🖨</span>
        )}
        {/* A report or an image folder takes a while to draw; the button says so meanwhile. */}
        <span className={props.exporting ? 'inline' : 'hidden md:inline'}>{t(props.exporting ? 'common.preparing' : 'header.outputsOnlyMenu')}</span>
        <span aria-hidden="true">▾</span>
      </button>
      {props.open && (
        <div role="menu" className="absolute end-0 top-full z-30 mt-1 w-72 rounded-lg border border-strong bg-surface p-1 shadow-xl">
          {entries.map((entry) => (
            <button
              key={entry.key}
              type="button"
              role="menuitem"
              disabled={entry.disabled || !entry.run}
              onClick={() => {
                props.onClose();
                entry.run?.();
              }}
              className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-start text-xs hover:bg-elevated disabled:opacity-50 disabled:hover:bg-transparent"
            >
              <span className="min-w-0 flex-1 truncate">{entry.text}</span>
              {entry.tag && <span className="rounded bg-elevated px-1 font-mono text-2xs text-ink-muted">{entry.tag}</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

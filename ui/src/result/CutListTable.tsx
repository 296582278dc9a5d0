import { useI18n } from '../i18n/i18nContext.ts';
import { fixedNumber } from '../i18n/percentText.ts';
import { useRowWindow } from '../kit/useRowWindow.ts';
import { useTheme } from '../theme/useTheme';
import { panelGeometryText } from './cutListModel';
import type { PanelSpec } from '../ipc/engineRecords';
import { panelColor, pieceNetArea } from './resultModel';

export interface CutListTableProps {
  panels: readonly PanelSpec[];
  selectedPanelId: string | null;
  onSelectPanel: (id: string | null) => void;
  panelTemplateMap?: Readonly<Record<string, readonly string[]>>;
  mountCodesByPanelId?: Readonly<Record<string, readonly string[]>>;
  onJumpToPanelInSheet?: (panelId: string) => void;
  onJumpToPanelInArea?: (panelId: string) => void;
}

const ROW_PX = 40;
// A cell of the fixed-height row holds this many chips; past that the last chip counts the rest
// and names them, so no code is cut off unseen at the row's end.
const CHIPS_SHOWN = 3;
const CHIP = 'shrink-0 rounded border border-subtle px-1 font-mono text-2xs hover:bg-surface';

function ChipCell(props: { items: readonly string[]; title: (item: string) => string; onJump: () => void }) {
  const shown = props.items.length > CHIPS_SHOWN ? props.items.slice(0, CHIPS_SHOWN - 1) : props.items;
  const rest = props.items.slice(shown.length);
  const jump = (e: { stopPropagation: () => void }) => {
    e.stopPropagation();
    props.onJump();
  };
  return (
    <span role="cell" className="flex min-w-0 gap-1 overflow-hidden">
      {shown.map((item) => (
        <button type="button" key={item} title={props.title(item)} className={CHIP} onClick={jump}>
          {item}
        </button>
      ))}
      {rest.length > 0 && (
        <button type="button" title={rest.join(' ')} className={CHIP} onClick={jump} data-testid="chip-rest" dir="ltr">
          +{rest.length}
        </button>
      )}
    </span>
  );
}
// Narrow enough (49rem with gaps) that the mount codes show beside the rest at a 1040 px window.
const COLUMNS = 'minmax(7rem,1.3fr) minmax(6rem,1fr) 6.5rem 3rem 5rem 4.5rem minmax(5rem,1fr) minmax(7rem,1.4fr)';

// The cut list: one row per distinct panel; rows are windowed so plans of thousands of pieces scroll freely.
export function CutListTable(props: CutListTableProps) {
  const { panels, selectedPanelId, onSelectPanel } = props;
  const { t, activePack } = useI18n();
  const { theme } = useTheme();
  const win = useRowWindow(panels.length, ROW_PX, 480);
  if (panels.length === 0) return null;

  return (
    <section className="flex flex-col" data-testid="cut-list">
      <header className="flex flex-wrap items-center gap-2 border-b border-subtle px-3 py-2">
        <h3 className="text-sm font-semibold">{t('panelTable.title', { count: panels.length })}</h3>
        {selectedPanelId !== null && (
          <button type="button" className="rounded border border-subtle px-2 py-0.5 text-xs" onClick={() => onSelectPanel(null)}>
            {t('panelTable.clearSelection', { id: selectedPanelId })}
          </button>
        )}
      </header>
      <div className="overflow-x-auto">
        <div className="min-w-[49rem]" role="table">
          <div role="row" className="grid items-center gap-2 border-b border-subtle bg-elevated px-3 py-1.5 text-2xs font-semibold text-ink-secondary" style={{ gridTemplateColumns: COLUMNS }}>
            {['colPanel', 'colGeometry', 'colOuterSize', 'colQty', 'colNetArea', 'colRotation', 'colTemplates', 'colMountCodes'].map((k) => (
              <span role="columnheader" key={k}>
                {t(`panelTable.${k}`)}
              </span>
            ))}
          </div>
          <div ref={win.ref} onScroll={win.onScroll} className="max-h-[60vh] overflow-y-auto" data-testid="cut-list-rows">
            <div style={{ height: win.before }} />
            {panels.slice(win.first, win.last).map((panel) => {
              const colors = panelColor(panel.id, theme);
              const geometry = panelGeometryText(panel, t);
              const selected = panel.id === selectedPanelId;
              const net = (pieceNetArea(panel.width, panel.height, panel.cutout, panel.cutouts) * panel.quantity) / 1_000_000;
              return (
                <div
                  role="row"
                  key={panel.id}
                  data-panel-id={panel.id}
                  aria-selected={selected}
                  title={props.onJumpToPanelInSheet ? t('panelTable.doubleClickTitle') : undefined}
                  onClick={() => onSelectPanel(selected ? null : panel.id)}
                  onDoubleClick={() => props.onJumpToPanelInSheet?.(panel.id)}
                  className={`grid cursor-pointer items-center gap-2 border-b border-s-4 border-subtle px-3 text-xs hover:bg-elevated ${
                    selected ? 'border-s-gold bg-gold-tint' : 'border-s-transparent'
                  }`}
                  style={{ gridTemplateColumns: COLUMNS, height: ROW_PX }}
                >
                  <span role="cell" className="flex min-w-0 items-center gap-1.5">
                    <span className="h-3 w-3 shrink-0 rounded-sm border" style={{ background: colors.fill, borderColor: colors.stroke }} />
                    <span className="truncate font-mono font-semibold" dir="ltr">
                      {panel.id}
                    </span>
                  </span>
                  <span role="cell" className={`truncate ${geometry.shaped ? 'font-semibold text-topic-solver-accent' : ''}`}>
                    {geometry.text}
                  </span>
                  <span role="cell" className="font-mono" dir="ltr">
                    {panel.width} × {panel.height}
                  </span>
                  <span role="cell" className="font-mono font-semibold" data-testid="cut-list-qty">
                    {panel.quantity}
                  </span>
                  <span role="cell" className="font-mono">
                    {fixedNumber(activePack.bcp47, net, 2)}
                  </span>
                  <span role="cell" className={panel.rotatable ? 'text-status-success' : 'text-status-warning'}>
                    {t(panel.rotatable ? 'panelTable.rotFree' : 'panelTable.rotLocked')}
                  </span>
                  <ChipCell
                    items={props.panelTemplateMap?.[panel.id] ?? []}
                    title={(id) => t('panelTable.jumpTemplateTitle', { id })}
                    onJump={() => props.onJumpToPanelInSheet?.(panel.id)}
                  />
                  <ChipCell
                    items={props.mountCodesByPanelId?.[panel.id] ?? []}
                    title={(code) => t('panelTable.jumpMountTitle', { code })}
                    onJump={() => props.onJumpToPanelInArea?.(panel.id)}
                  />
                </div>
              );
            })}
            <div style={{ height: win.after }} />
          </div>
        </div>
      </div>
    </section>
  );
}

// The result screens' other name for the cut list.
export const PanelTable = CutListTable;

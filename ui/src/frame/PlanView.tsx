import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { percentFigure } from '../i18n/percentText';
import { sheetWasteStats } from '../result/resultModel';
import { assemblyMapsOf } from '../areas/assemblyScene.ts';
import type { ProjectTab } from './projectTab';
import { AssemblyMapCanvas } from '../areas/AssemblyMapCanvas.tsx';
import { SheetCanvas } from '../result/SheetCanvas.tsx';
import { PLAN_VIEW_GROUPS, type RootGroups } from './rootGroups';
import { areaOfMap, selectedAssemblyMap, selectedTemplate, stepWrap } from './projectWorkspaceModel';

// Sizes read left to right also inside right-to-left text (a list option cannot carry a dir).
const ltr = (text: string) => `\u2066${text}\u2069`;

interface Item {
  key: string;
  stepLabel: string;
  card: { title: string; badge?: { text: string; tone: 'success' | 'warning' | 'plain' }; size: string; detail: string; tooltip?: string };
}

const NO_ITEMS: Item[] = [];

// Wide windows show the card list and narrow ones the stepper with its list of every pattern;
// only the one on screen is built.
const WIDE = '(min-width: 64rem)';
function useWide(): boolean {
  const [wide, setWide] = useState(() => typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(WIDE).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia(WIDE);
    const update = () => setWide(query.matches);
    update();
    query.addEventListener('change', update);
    return () => query.removeEventListener('change', update);
  }, []);
  return wide;
}

// One card of the list: drawn again only when its own item, selection or highlight changes.
const PlanCard = memo(function PlanCard(props: { item: Item; index: number; selected: boolean; holding: boolean; sheetView: boolean; onSelect: (i: number) => void }) {
  const { item, index, selected, sheetView } = props;
  const selectedClass = sheetView ? 'border-topic-solver bg-topic-solver-bg' : 'border-topic-areas bg-topic-areas-bg';
  return (
    <button
      type="button"
      onClick={() => props.onSelect(index)}
      title={item.card.tooltip}
      className={`flex flex-col gap-0.5 rounded-md border p-2 text-start text-xs ${selected ? selectedClass : 'border-subtle bg-surface hover:bg-elevated'} ${
        props.holding ? 'ring-2 ring-gold' : ''
      }`}
    >
      <span className="flex items-center justify-between gap-1">
        <span className="truncate font-mono font-semibold">{item.card.title}</span>
        {item.card.badge && (
          <span
            dir="ltr"
            className={`shrink-0 rounded px-1 text-2xs font-semibold ${
              item.card.badge.tone === 'success'
                ? 'bg-status-success-bg text-status-success'
                : item.card.badge.tone === 'warning'
                  ? 'bg-status-warning-bg text-status-warning'
                  : 'bg-elevated text-ink-secondary'
            }`}
          >
            {item.card.badge.text}
          </span>
        )}
      </span>
      <span className="flex justify-between font-mono text-2xs text-ink-muted">
        <span dir="ltr">{item.card.size}</span>
        <span dir="ltr">{item.card.detail}</span>
      </span>
    </button>
  );
});

// The groups of the root's state the plan reads.
type PlanViewGroups = RootGroups<typeof PLAN_VIEW_GROUPS>;

export function PlanView(props: {
  root: PlanViewGroups;
  tab: ProjectTab;
  templateMap: Record<string, string[]>;
  onJumpSheet: (panelId: string) => void;
  onJumpArea: (panelId: string) => void;
}) {
  const { root, tab } = props;
  const { t, derived, run } = root;
  const pack = root.activePack;
  const result = tab.result;
  const sheetView = tab.activeResultTab !== 'area';
  const sheet = derived.effectivePrimarySheet ?? derived.primarySheet;

  const templates = result?.templates;
  const maps = useMemo(() => assemblyMapsOf(result), [result]);
  // The cards depend on the plan, not on the selection: a plan of hundreds of patterns is
  // measured once, not on every click.
  const items: Item[] = useMemo(() => {
    const pc = (value: number, digits: number) => percentFigure(pack, value, digits);
    if (!sheetView) {
      return maps.map((map, i) => ({
        key: `${map.area_id}-${i}`,
        stepLabel: `A${i + 1}: ${map.area_name} (${ltr(`${map.width}×${map.height}`)})`,
        card: { title: `A${i + 1}: ${map.area_name}`, size: `${map.width}×${map.height}`, detail: `${map.placements.length}p` },
      }));
    }
    const list = templates ?? [];
    return list.map((template, i) => {
      const width = template.sheet_width || sheet?.width || 0;
      const height = template.sheet_height || sheet?.height || 0;
      const figures = sheetWasteStats(template, sheet, derived.offcutRule);
      const uncut = template.is_uncut_full_sheet === true;
      return {
        key: template.template_id,
        stepLabel: `${t('main.plateStepperLabel', { current: i + 1, total: list.length, id: template.template_id })} (${ltr(`${width}×${height}`)}) ×${template.repeat_count} · ${
          uncut ? t('sticker.uncutShort') : pc(figures.scrapPercent, 1)
        }`,
        card: {
          title: template.template_id,
          badge: uncut
            ? { text: `${t('sticker.uncutShort')} ×${template.repeat_count}`, tone: 'success' as const }
            : template.is_offcut
              ? { text: `${t('sticker.offcutTag')} ×${template.repeat_count}`, tone: 'warning' as const }
              : { text: `×${template.repeat_count}`, tone: 'plain' as const },
          size: `${width}×${height}`,
          detail: uncut ? pc(0, 0) : pc(figures.scrapPercent, 1),
          tooltip: `${t('kpi.shortNetScrap')}: ${pc(figures.scrapPercent, 2)} · ${t('kpi.shortCuttingWaste')}: ${pc(figures.cuttingPercent, 2)} · ${t('kpi.shortGrossWaste')}: ${pc(figures.grossPercent, 2)}`,
        },
      };
    });
  }, [sheetView, maps, templates, sheet, derived.offcutRule, t, pack]);
  // A new plan's cards are drawn after its pattern, in slices between frames: opening a plan of a
  // hundred patterns or a run's end never holds the window for all of them at once.
  const cards = useDeferredValue(items, NO_ITEMS);
  const holding = useMemo(() => {
    const id = tab.selectedPanelId;
    if (id === null) return null;
    const lists = sheetView ? (templates ?? []).map((x) => x.placements) : maps.map((m) => m.placements);
    return new Set(lists.flatMap((placements, i) => (placements.some((p) => p.panel_id === id) ? [i] : [])));
  }, [tab.selectedPanelId, sheetView, templates, maps]);
  const index = sheetView ? tab.selectedTemplateIdx : tab.selectedAreaIdx;
  const select = (i: number) => root.tabs.editTab(tab.tabId, { kind: 'view', value: sheetView ? { selectedTemplateIdx: i } : { selectedAreaIdx: i } });
  // The cards keep one handler that always selects in the tab and view shown now.
  const selectRef = useRef(select);
  selectRef.current = select;
  const onSelectCard = useCallback((i: number) => selectRef.current(i), []);
  const wide = useWide();
  const step = (delta: number) => select(stepWrap(index, delta, items.length));
  const selectPanel = (id: string | null) => root.tabs.editTab(tab.tabId, { kind: 'view', value: { selectedPanelId: id } });
  const map = selectedAssemblyMap(tab);
  const area = areaOfMap(tab, map);

  return (
    <div className="flex min-h-0 flex-col gap-3 lg:flex-row">
      {!wide && (
        <div className="flex items-center gap-1 lg:hidden">
          <button type="button" disabled={items.length < 2} onClick={() => step(-1)} className="h-8 w-8 rounded-md border border-subtle disabled:opacity-40 rtl:rotate-180">
            ‹
          </button>
          <select value={index} onChange={(e) => select(Number(e.target.value))} className="h-8 min-w-0 flex-1 rounded-md border border-subtle bg-surface px-1 text-xs">
            {items.map((item, i) => (
              <option key={item.key} value={i}>
                {item.stepLabel}
              </option>
            ))}
          </select>
          <button type="button" disabled={items.length < 2} onClick={() => step(1)} className="h-8 w-8 rounded-md border border-subtle disabled:opacity-40 rtl:rotate-180">
            ›
          </button>
        </div>
      )}
      <aside className="hidden w-52 shrink-0 flex-col gap-1.5 lg:flex">
        <div className={`flex items-center justify-between text-xs font-semibold ${sheetView ? 'text-topic-solver-accent' : 'text-topic-areas-accent'}`}>
          <span>{sheetView ? t('main.templatesHeading', { count: items.length }) : t('main.areasHeading', { count: items.length })}</span>
          {sheetView && items.length >= 2 && (
            <span className="flex items-center gap-1 font-mono text-2xs">
              <button type="button" onClick={() => step(-1)} className="rtl:rotate-180">
                ‹
              </button>
              {index + 1}/{items.length}
              <button type="button" onClick={() => step(1)} className="rtl:rotate-180">
                ›
              </button>
            </span>
          )}
        </div>
        <div className="flex max-h-[70vh] flex-col gap-1.5 overflow-y-auto">
          {cards.map((item, i) => (
            <PlanCard key={item.key} item={item} index={i} selected={i === index} holding={holding?.has(i) ?? false} sheetView={sheetView} onSelect={onSelectCard} />
          ))}
        </div>
      </aside>
      <div data-tour="diagram-canvas" className="min-w-0 flex-1">
        {sheetView ? (
          <SheetCanvas
            sheet={sheet}
            template={selectedTemplate(tab)}
            offcutRule={derived.offcutRule}
            selectedPanelId={tab.selectedPanelId}
            onSelectPanel={selectPanel}
            onJumpToPanelInArea={props.onJumpArea}
            codesByTemplatePiece={root.labelData.codesByTemplatePiece}
            onExportJpgBatch={root.handlers.exportCutSheetsJpg}
            onExportDxf={() => root.dialogs.patch({ dxfMode: 'active_sheet' })}
            exporting={run.exporting}
          />
        ) : (
          <AssemblyMapCanvas
            assemblyMap={map}
            joistSpacing={area?.joist_spacing ?? null}
            joistAxis={area?.joist_axis ?? 'VERTICAL'}
            surveyOutline={(area as { survey_outline?: unknown } | null)?.survey_outline ?? null}
            selectedPanelId={tab.selectedPanelId}
            onSelectPanel={selectPanel}
            onJumpToPanelInSheet={props.onJumpSheet}
            panelTemplateMap={props.templateMap}
            mountCodeMap={root.labelData.mountByAreaPlacement}
            onExportAssemblyJpgBatch={root.handlers.exportAssemblyJpg}
            exporting={run.exporting}
          />
        )}
      </div>
    </div>
  );
}

import { useI18n } from '../i18n/i18nContext.ts';
import { NumberInput } from '../i18n/NumberInput';
import type { VoidRect } from '../ipc/engineRecords';
import { duplicateVoidIn, newVoid, setVoidHeight, setVoidWidth, setWallGap, wallGap, type EditorArea, type VoidPlacement, type WallSide } from './areaEditorModel';
import { GAP, small } from './areaFields.ts';
import { AreaPreview } from './AreaPreview';

interface VoidsPanelProps {
  area: EditorArea | null;
  selectedVoid: number;
  onSelectVoid: (index: number) => void;
  // Changes the area the panel shows.
  onPatchArea: (change: (a: EditorArea) => EditorArea) => void;
}

// The voids of the selected area: added at the centre or a corner, sized and placed by their
// distance from the walls, and shown on the area's drawing.
export function VoidsPanel(props: VoidsPanelProps) {
  const { t } = useI18n();
  const { area, selectedVoid: vSel, onSelectVoid: setSelectedVoid, onPatchArea: patchArea } = props;
  const patchVoid = (i: number, change: (v: VoidRect, a: EditorArea) => VoidRect) =>
    patchArea((a) => ({ ...a, voids: a.voids.map((v, j) => (j === i ? change(v, a) : v)) }));
  const addVoid = (where: VoidPlacement) => {
    if (!area) return;
    patchArea((a) => ({ ...a, voids: [...a.voids, newVoid(a, where)] }));
    setSelectedVoid(area.voids.length);
  };
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-subtle bg-surface p-3" data-testid="voids-panel">
      {!area ? (
        <p className="text-xs text-ink-secondary">{t('areas.emptyRight')}</p>
      ) : (
        <>
          <div className="flex flex-wrap items-center gap-2">
            <h3 className="text-sm font-semibold">{t('areas.voidsTitle')}</h3>
            <span className="truncate text-xs text-ink-secondary">
              {area.name} · <span dir="ltr">{area.width}×{area.height}</span>
            </span>
            <span className="rounded bg-elevated px-1.5 text-2xs">{t(area.voids.length === 1 ? 'areas.voidCountBadgeOne' : 'areas.voidCountBadge', { count: area.voids.length })}</span>
          </div>
          <div className="flex flex-wrap items-center gap-1">
            <button type="button" className={small} onClick={() => addVoid('center')}>
              {t('areas.addCenterShaft')}
            </button>
            <span className="text-2xs text-ink-secondary">{t('areas.quickCorners')}</span>
            {(['TL', 'TR', 'BL', 'BR'] as const).map((c) => (
              <button type="button" key={c} className={small} onClick={() => addVoid(c)}>
                {t(`areas.corner${c}`)}
              </button>
            ))}
          </div>
          {area.voids.length === 0 ? (
            <p className="text-xs text-ink-secondary">{t('areas.noVoidsHint')}</p>
          ) : (
            <ul className="flex max-h-64 flex-col gap-1 overflow-y-auto">
              {area.voids.map((v, i) => (
                <VoidRow
                  key={v.id}
                  index={i}
                  v={v}
                  area={area}
                  selected={i === vSel}
                  onSelect={() => setSelectedVoid(i)}
                  onChange={(change) => patchVoid(i, change)}
                  onDuplicate={() => {
                    patchArea((a) => duplicateVoidIn(a, i));
                    setSelectedVoid(i + 1);
                  }}
                  onDelete={() => {
                    patchArea((a) => ({ ...a, voids: a.voids.filter((_, j) => j !== i) }));
                    if (i < vSel) setSelectedVoid(vSel - 1);
                  }}
                />
              ))}
            </ul>
          )}
          <AreaPreview area={area} selectedVoid={vSel} onSelectVoid={setSelectedVoid} onMoveVoid={(i, v) => patchVoid(i, () => v)} />
        </>
      )}
    </div>
  );
}

function VoidRow(props: {
  index: number;
  v: VoidRect;
  area: EditorArea;
  selected: boolean;
  onSelect: () => void;
  onChange: (change: (v: VoidRect, a: EditorArea) => VoidRect) => void;
  onDuplicate: () => void;
  onDelete: () => void;
}) {
  const { t } = useI18n();
  const { v, area } = props;
  const W = area.width;
  const H = area.height;
  const field = 'h-7 w-16 rounded border border-subtle bg-surface px-1 font-mono text-xs';
  const sides: WallSide[] = ['left', 'right', 'top', 'bottom'];
  const sideKey = { left: 'areas.distLeft', right: 'areas.distRight', top: 'areas.distTop', bottom: 'areas.distBottom' } as const;
  return (
    <li
      className={`flex flex-wrap items-end gap-2 rounded-md border p-1.5 ${props.selected ? 'border-status-danger bg-status-danger-bg' : 'border-subtle'}`}
      onClick={props.onSelect}
      data-testid="void-row"
    >
      <span className="self-center font-mono text-2xs font-semibold">#{props.index + 1}</span>
      <label className="flex flex-col text-2xs">
        {t('areas.voidWidth')}
        <NumberInput className={field} rule={{ whole: true, min: 1, max: W }} value={v.width} onValue={(n) => n !== null && props.onChange((x) => setVoidWidth(x, n, W))} />
      </label>
      <label className="flex flex-col text-2xs">
        {t('areas.voidHeight')}
        <NumberInput className={field} rule={{ whole: true, min: 1, max: H }} value={v.height} onValue={(n) => n !== null && props.onChange((x) => setVoidHeight(x, n, H))} />
      </label>
      {sides.map((side) => {
        const gap = wallGap(v, side, W, H);
        return (
          <label key={side} className="flex flex-col text-2xs" title={t('areas.edgeDistTitle')}>
            {t(sideKey[side])}
            <NumberInput
              className={field}
              placeholder={t('areas.flushPh')}
              rule={GAP}
              value={gap === 0 ? null : gap}
              onValue={(n) => props.onChange((x) => setWallGap(x, side, n === null ? '' : String(n), W, H))}
            />
          </label>
        );
      })}
      <span className="ms-auto flex gap-1">
        <button type="button" className="rounded border border-subtle px-1.5 text-xs" title={t('areas.duplicateVoidTitle')} onClick={props.onDuplicate}>
          ❐
        </button>
        <button type="button" className="rounded border border-subtle px-1.5 text-xs text-status-danger" title={t('common.delete')} onClick={props.onDelete}>
          ✕
        </button>
      </span>
    </li>
  );
}

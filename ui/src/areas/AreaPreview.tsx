import { useRef } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import type { VoidRect } from '../ipc/engineRecords';
import { dragVoidTo, joistPositions, wallGap, type EditorArea } from './areaEditorModel';

// The selected area to scale, with its joists, surveyed outline and voids; voids are dragged here.
export function AreaPreview(props: {
  area: EditorArea;
  selectedVoid: number;
  onSelectVoid: (i: number) => void;
  onMoveVoid: (i: number, v: VoidRect) => void;
}) {
  const { area, selectedVoid } = props;
  const { t } = useI18n();
  const svg = useRef<SVGSVGElement>(null);
  const drag = useRef<{ index: number; dx: number; dy: number } | null>(null);
  const W = area.width;
  const H = area.height;
  const margin = Math.max(32, Math.round(Math.max(W, H) * 0.04));
  const unit = Math.max(W, H) / 600;
  const font = 11 * unit;
  const horizontal = area.joist_axis === 'HORIZONTAL';
  const joists = joistPositions(horizontal ? H : W, area.joist_spacing);
  const outline = area.survey_outline && area.survey_outline.length >= 3 ? area.survey_outline : null;

  const toArea = (clientX: number, clientY: number) => {
    const el = svg.current;
    const m = el?.getScreenCTM();
    if (!el || !m) return null;
    const p = new DOMPoint(clientX, clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y };
  };

  const label = (v: VoidRect, i: number, room: number) => {
    const size = `${v.width}×${v.height}`;
    if (area.voids.length <= 1) return size;
    const full = `#${i + 1} · ${size}`;
    if (full.length * font * 0.62 <= room) return full;
    return size.length * font * 0.62 <= room ? size : `#${i + 1}`;
  };

  const sel = area.voids[selectedVoid];
  const dims: { x1: number; y1: number; x2: number; y2: number; text: string; key: string }[] = [];
  if (sel) {
    const cx = sel.x + sel.width / 2;
    const cy = sel.y + sel.height / 2;
    const l = wallGap(sel, 'left', W, H);
    const r = wallGap(sel, 'right', W, H);
    const tp = wallGap(sel, 'top', W, H);
    const b = wallGap(sel, 'bottom', W, H);
    if (l > 0) dims.push({ key: 'l', x1: 0, y1: cy, x2: sel.x, y2: cy, text: String(l) });
    if (r > 0) dims.push({ key: 'r', x1: sel.x + sel.width, y1: cy, x2: W, y2: cy, text: String(r) });
    if (tp > 0) dims.push({ key: 't', x1: cx, y1: 0, x2: cx, y2: sel.y, text: String(tp) });
    if (b > 0) dims.push({ key: 'b', x1: cx, y1: sel.y + sel.height, x2: cx, y2: H, text: String(b) });
  }

  return (
    <div className="flex flex-col gap-1">
      <svg
        ref={svg}
        direction="ltr"
        viewBox={`${-margin} ${-margin} ${W + 2 * margin} ${H + 2 * margin}`}
        className="max-h-[48vh] w-full touch-none rounded-md border border-subtle bg-canvas"
        data-testid="area-preview"
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d) return;
          const p = toArea(e.clientX, e.clientY);
          const v = area.voids[d.index];
          if (!p || !v) return;
          const next = dragVoidTo(v, p.x - d.dx, p.y - d.dy, W, H, e.altKey);
          if (next !== v) props.onMoveVoid(d.index, next);
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      >
        <rect x={0} y={0} width={W} height={H} fill="var(--bg-surface)" stroke="var(--border-strong)" strokeWidth={2 * unit} />
        {joists.length > 0 && (
          // One path for all joists: a long area has up to thousands, redrawn on every key of its size.
          <path
            d={joists.map((pos) => (horizontal ? `M0 ${pos}H${W}` : `M${pos} 0V${H}`)).join('')}
            fill="none"
            stroke="var(--brand-gold)"
            strokeWidth={1.5 * unit}
            strokeDasharray={`${8 * unit} ${6 * unit}`}
            data-testid="preview-joists"
          />
        )}
        {outline && (
          <polygon points={outline.map((p) => `${p.x},${p.y}`).join(' ')} fill="none" stroke="var(--status-info)" strokeWidth={2 * unit} strokeDasharray={`${10 * unit} ${6 * unit}`} />
        )}
        {area.voids.map((v, i) => {
          const on = i === selectedVoid;
          return (
            <g
              key={v.id}
              className="cursor-move"
              data-testid="preview-void"
              onPointerDown={(e) => {
                if (e.button !== 0) return;
                const p = toArea(e.clientX, e.clientY);
                if (!p) return;
                (e.currentTarget.ownerSVGElement ?? e.currentTarget).setPointerCapture?.(e.pointerId);
                drag.current = { index: i, dx: p.x - v.x, dy: p.y - v.y };
                props.onSelectVoid(i);
              }}
            >
              <rect
                x={v.x}
                y={v.y}
                width={v.width}
                height={v.height}
                fill={on ? 'var(--status-danger-bg)' : 'var(--bg-elevated)'}
                stroke={on ? 'var(--status-danger)' : 'var(--border-strong)'}
                strokeWidth={(on ? 3 : 1.5) * unit}
              />
              <text x={v.x + v.width / 2} y={v.y + v.height / 2} fontSize={font} textAnchor="middle" dominantBaseline="middle" fill="var(--text-primary)" className="font-mono">
                {label(v, i, v.width - 8 * unit)}
              </text>
            </g>
          );
        })}
        {dims.map((d) => (
          <g key={d.key} pointerEvents="none">
            <line x1={d.x1} y1={d.y1} x2={d.x2} y2={d.y2} stroke="var(--status-info)" strokeWidth={1.2 * unit} markerStart="" />
            <text
              x={(d.x1 + d.x2) / 2}
              y={(d.y1 + d.y2) / 2 - 4 * unit}
              fontSize={font}
              textAnchor="middle"
              fill="var(--status-info)"
              stroke="var(--bg-surface)"
              strokeWidth={3 * unit}
              paintOrder="stroke"
              className="font-mono"
            >
              {d.text}
            </text>
          </g>
        ))}
        <text x={W / 2} y={-margin / 3} fontSize={font} textAnchor="middle" fill="var(--text-secondary)" className="font-mono">
          {W} mm
        </text>
        <text x={-margin / 3} y={H / 2} fontSize={font} textAnchor="middle" fill="var(--text-secondary)" transform={`rotate(-90 ${-margin / 3} ${H / 2})`} className="font-mono">
          {H} mm
        </text>
      </svg>
      {area.voids.length > 0 && <p className="text-2xs text-ink-secondary">{t('areas.dragVoidHint')}</p>}
    </div>
  );
}

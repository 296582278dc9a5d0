import { useMemo, useRef } from 'react';
import type { Translate } from '../i18n/translate.ts';
import type { CutAxis } from '../ipc/engineRecords';
import { clampAreaVoids, duplicateArea, fittedVoids, resolveLayDirection, voidFitText, type EditorArea } from './areaEditorModel';
import type { RowActions } from './AreaRow.tsx';

interface RowSource {
  areas: EditorArea[];
  selected: number;
  publish: (next: EditorArea[]) => void;
  patchArea: (i: number, change: (a: EditorArea) => EditorArea) => void;
  pick: (i: number) => void;
  setSelected: (i: number) => void;
  setFitNotice: (notice: string | null) => void;
  t: Translate;
}

// The rows' handlers stay the same objects from render to render and read the newest areas
// when called, so a key in one row renders that row only.
export function useAreaRowActions(source: RowSource): RowActions {
  const latest = useRef(source);
  latest.current = source;
  return useMemo<RowActions>(
    () => ({
      patch: (i, change) => latest.current.patchArea(i, change),
      setSpacing: (i, spacing) =>
        latest.current.patchArea(i, (a) => ({ ...a, joist_spacing: spacing, lay_direction: resolveLayDirection(a.lay_direction, spacing, a.joist_axis) })),
      toggleAxis: (i) =>
        latest.current.patchArea(i, (a) => {
          const axis: CutAxis = a.joist_axis === 'HORIZONTAL' ? 'VERTICAL' : 'HORIZONTAL';
          return { ...a, joist_axis: axis, lay_direction: resolveLayDirection(a.lay_direction, a.joist_spacing, axis) };
        }),
      pick: (i) => latest.current.pick(i),
      duplicate: (i, suffix) => {
        latest.current.publish(duplicateArea(latest.current.areas, i, suffix));
        latest.current.setSelected(i + 1);
      },
      remove: (i) => {
        const { areas: all, selected: at } = latest.current;
        latest.current.publish(all.filter((_, j) => j !== i));
        if (i < at) latest.current.setSelected(at - 1);
      },
      leaveSide: (i) => {
        const a = latest.current.areas[i];
        if (!a) return;
        const fitted = clampAreaVoids(a);
        if (fitted === a) return;
        latest.current.patchArea(i, () => fitted);
        latest.current.setFitNotice(voidFitText(fittedVoids([a], [fitted]), latest.current.t));
      },
    }),
    [],
  );
}

import { useMemo, useRef } from 'react';
import type { TargetArea } from '../ipc/engineRecords';
import { toEditorArea, type EditorArea } from './areaEditorModel';

// The areas as the editor works on them. An area keeps its editor object while it is unchanged
// (the rows are memoised on it).
export function useEditorAreas(areas: readonly TargetArea[]): EditorArea[] {
  const editorAreas = useRef(new WeakMap<TargetArea, EditorArea>());
  return useMemo(
    () =>
      areas.map((a) => {
        let e = editorAreas.current.get(a);
        if (!e) {
          e = toEditorArea(a);
          editorAreas.current.set(a, e);
          editorAreas.current.set(e, e);
        }
        return e;
      }),
    [areas],
  );
}

import { useEffect, useRef, useState } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import { useRowWindow } from '../kit/useRowWindow.ts';
import type { EditorArea } from './areaEditorModel';
import { COLUMNS } from './areaFields.ts';
import { AreaRow, type RowActions } from './AreaRow.tsx';

// The areas as a table, or as cards where the list is too narrow for one.
export function AreaList(props: { areas: EditorArea[]; selected: number; actions: RowActions; onOpenSurvey: () => void }) {
  const { t } = useI18n();
  const { areas, selected: sel, actions: rowActions } = props;
  // The table needs about 52rem; a narrower list shows the same fields as cards. The table
  // scrolls in its own box and draws only the rows in view: a row is a 2rem field in a cell of
  // 0.25rem padding above and below, and its 1px border.
  const [rem, setRem] = useState(16);
  const rowWindow = useRowWindow(areas.length, 2.5 * rem + 1, 560);
  const listRef = rowWindow.ref;
  const [wide, setWide] = useState(true);
  useEffect(() => {
    const box = listRef.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    const rem = Number.parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    setRem(rem);
    const observer = new ResizeObserver(([entry]) => setWide(entry.contentRect.width >= 52 * rem));
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  // An area added at the end is brought into view in the table's box.
  const shownCount = useRef(areas.length);
  useEffect(() => {
    const box = listRef.current;
    if (wide && box && areas.length > shownCount.current) box.scrollTop = box.scrollHeight;
    shownCount.current = areas.length;
  }, [areas.length, wide, listRef]);

  return (
    <div
      ref={listRef}
      onScroll={wide ? rowWindow.onScroll : undefined}
      className={`overflow-x-auto rounded-lg border border-subtle bg-surface ${wide ? 'max-h-[70vh] overflow-y-auto' : ''}`}
    >
      {areas.length === 0 ? (
        <p className="p-4 text-xs text-ink-secondary">
          {t('areas.emptyTablePrefix')}
          <button type="button" className="font-semibold underline" onClick={props.onOpenSurvey}>
            {t('survey.openBtn')}
          </button>
          {t('areas.emptyTableSuffix')}
        </p>
      ) : (
        wide ? (
          <table className="w-full border-collapse text-xs" data-testid="areas-table">
            <thead className="sticky top-0 z-10 bg-elevated text-2xs text-ink-secondary">
              <tr>
                {COLUMNS.map((k) => (
                  <th key={k} className="px-2 py-1.5 text-start font-semibold">
                    {t(`areas.${k}`)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rowWindow.before > 0 && <tr aria-hidden="true" style={{ height: rowWindow.before }} />}
              {areas.slice(rowWindow.first, rowWindow.last).map((a, k) => (
                <AreaRow key={a.id} area={a} index={rowWindow.first + k} selected={rowWindow.first + k === sel} layout="row" actions={rowActions} />
              ))}
              {rowWindow.after > 0 && <tr aria-hidden="true" style={{ height: rowWindow.after }} />}
            </tbody>
          </table>
        ) : (
          <ul className="flex flex-col divide-y divide-subtle" data-testid="areas-cards">
            {areas.map((a, i) => (
              <AreaRow key={a.id} area={a} index={i} selected={i === sel} layout="card" actions={rowActions} />
            ))}
          </ul>
        )
      )}
    </div>
  );
}

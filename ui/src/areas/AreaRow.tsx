import { memo, type ReactNode } from 'react';
import { useI18n } from '../i18n/i18nContext.ts';
import type { Translate } from '../i18n/translate.ts';
import { NumberInput } from '../i18n/NumberInput';
import type { EditorArea } from './areaEditorModel';
import { CARD_FIELDS, COLUMNS, POSITIVE, SPACING, input, small, type Column } from './areaFields.ts';
import { LaySelect } from './LaySelect.tsx';

// What a row may do to its area; the same object from render to render, reading the newest areas.
export interface RowActions {
  patch: (i: number, change: (a: EditorArea) => EditorArea) => void;
  setSpacing: (i: number, spacing: number | null) => void;
  toggleAxis: (i: number) => void;
  pick: (i: number) => void;
  duplicate: (i: number, copySuffix: string) => void;
  remove: (i: number) => void;
  leaveSide: (i: number) => void;
}

// One area's fields, laid out as a table row on wide screens and as a card on narrow ones.
export const AreaRow = memo(function AreaRow(props: { area: EditorArea; index: number; selected: boolean; layout: 'row' | 'card'; actions: RowActions }) {
  const { t } = useI18n();
  const { index: i, actions } = props;
  const cells = areaCells(props.area, i, actions, t);
  if (props.layout === 'row') {
    return (
      <tr aria-selected={props.selected} onClick={() => actions.pick(i)} className={`border-t border-subtle ${props.selected ? 'bg-topic-areas-bg' : ''}`}>
        {COLUMNS.map((k) => (
          <td key={k} className={`px-2 py-1 ${k === 'colAllowL' ? 'text-center' : ''}`}>
            {cells[k]}
          </td>
        ))}
      </tr>
    );
  }
  return (
    <li
      aria-selected={props.selected}
      onClick={() => actions.pick(i)}
      className={`grid grid-cols-2 gap-x-3 gap-y-1.5 p-2 text-xs sm:grid-cols-4 ${props.selected ? 'bg-topic-areas-bg' : ''}`}
      data-testid="area-card"
    >
      <div className="col-span-2 flex items-end gap-2 sm:col-span-4">
        <label className="flex min-w-0 flex-1 flex-col gap-0.5 text-2xs text-ink-secondary">
          {t('areas.colName')}
          {cells.colName}
        </label>
        {cells.colActions}
      </div>
      {CARD_FIELDS.map((k) => (
        <label key={k} className="flex min-w-0 flex-col gap-0.5 text-2xs text-ink-secondary">
          {t(`areas.${k}`)}
          <span className="text-xs text-ink">{cells[k]}</span>
        </label>
      ))}
    </li>
  );
});

// The row's fields by column, as the table row and the card both lay them out.
function areaCells(a: EditorArea, i: number, actions: RowActions, t: Translate): Record<Column, ReactNode> {
  const sideField = (side: 'width' | 'height') => (
    <NumberInput
      className={`${input} w-20`}
      aria-label={t(side === 'width' ? 'areas.colWidth' : 'areas.colHeight')}
      rule={POSITIVE}
      value={a[side]}
      onValue={(n) => {
        if (n !== null) actions.patch(i, (x) => ({ ...x, [side]: n }));
      }}
      onLeave={() => actions.leaveSide(i)}
    />
  );
  return {
    colName: <input className={`${input} w-full min-w-[9rem]`} aria-label={t('areas.colName')} value={a.name} onChange={(e) => actions.patch(i, (x) => ({ ...x, name: e.target.value }))} />,
    colQty: <NumberInput className={`${input} w-14`} aria-label={t('areas.colQty')} rule={POSITIVE} value={a.quantity} onValue={(v) => actions.patch(i, (x) => ({ ...x, quantity: v ?? x.quantity }))} />,
    colWidth: sideField('width'),
    colHeight: sideField('height'),
    colMinPiece: (
      <NumberInput
        className={`${input} w-16`}
        aria-label={t('areas.colMinPiece')}
        rule={POSITIVE}
        value={a.min_piece_width}
        onValue={(v) => actions.patch(i, (x) => ({ ...x, min_piece_width: v ?? x.min_piece_width }))}
      />
    ),
    colJoist: (
      <span className="flex items-center gap-1">
        <NumberInput className={`${input} w-16`} aria-label={t('areas.colJoist')} placeholder={t('areas.joistNoneShort')} rule={SPACING} value={a.joist_spacing} onValue={(v) => actions.setSpacing(i, v)} />
        <button type="button" className={small} title={t('areas.joistAxisTooltip')} onClick={() => actions.toggleAxis(i)}>
          {a.joist_axis === 'HORIZONTAL' ? '↔' : '↕'}
        </button>
      </span>
    ),
    colDir: <LaySelect label={t('areas.colDir')} value={a.lay_direction} spacing={a.joist_spacing} axis={a.joist_axis} onChange={(lay) => actions.patch(i, (x) => ({ ...x, lay_direction: lay }))} />,
    colAllowL: <input type="checkbox" aria-label={t('areas.colAllowL')} checked={a.allow_l_shapes} onChange={(e) => actions.patch(i, (x) => ({ ...x, allow_l_shapes: e.target.checked }))} />,
    colVoids: <span className="font-mono">{a.voids.length}</span>,
    colActions: (
      <span className="flex gap-1">
        <button
          type="button"
          className={small}
          title={t('common.duplicate')}
          aria-label={t('common.duplicate')}
          onClick={(e) => {
            e.stopPropagation();
            actions.duplicate(i, t('areas.copySuffix'));
          }}
        >
          ❐
        </button>
        <button
          type="button"
          className={`${small} text-status-danger`}
          title={t('common.delete')}
          aria-label={t('common.delete')}
          onClick={(e) => {
            e.stopPropagation();
            actions.remove(i);
          }}
        >
          ✕
        </button>
      </span>
    ),
  };
}

import type { NumberRule } from '../i18n/numberText';

// The area editor's fields and small buttons, the rules of its numbers, and its columns.
export const input = 'h-8 min-w-0 rounded-md border border-subtle bg-surface px-2 text-xs';
export const small = 'rounded-md border border-subtle px-2 py-1 text-xs hover:bg-elevated disabled:opacity-50';
export const POSITIVE: NumberRule = { whole: true, min: 1 };
export const SPACING: NumberRule = { whole: true, min: 1, emptyIsNull: true };
export const GAP: NumberRule = { whole: true, min: 0, emptyIsNull: true };

export const COLUMNS = ['colName', 'colQty', 'colWidth', 'colHeight', 'colMinPiece', 'colJoist', 'colDir', 'colAllowL', 'colVoids', 'colActions'] as const;
export type Column = (typeof COLUMNS)[number];
export const CARD_FIELDS = COLUMNS.filter((k) => k !== 'colName' && k !== 'colActions');

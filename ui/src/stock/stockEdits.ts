// The stock tree's edits as plain functions: each returns a new material with one change made,
// never touching the one it was given.

import type { ResolvedGrain } from '../ipc/engineRecords.ts';
import { effectiveGrainDirection } from '../result/grain';
import { isoNow, makeId } from '../ipc/ids.ts';
import type { Translate } from '../i18n/translate.ts';
import type { MaterialNode, MaterialOffcut, MaterialPlate } from '../workspace/workspaceModel.ts';
export function parsePositiveInt(text: string, fallback: number): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}
function parseNonNegativeInt(text: string, fallback: number): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}
function parseNonNegativeNumber(text: string, fallback: number): number {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}

// A stock count: empty means unlimited; what is typed is floored at 0, so 0 means none in stock.
export function parseStockQuantity(text: string): number | null {
  if (text.trim() === '') return null;
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? Math.max(0, n) : 0;
}

export function materialGrain(m: MaterialNode): ResolvedGrain {
  const first = m.plates[0];
  return effectiveGrainDirection(m.has_grain, m.grain_direction, first?.width, first?.height);
}

export const offcutGrainOf = (o: MaterialOffcut): ResolvedGrain =>
  effectiveGrainDirection(o.has_grain, o.grain_direction, o.width, o.height);

export function nodeSummary(m: MaterialNode) {
  return {
    active: m.plates.filter((p) => p.enabled).length,
    total: m.plates.length,
    offcuts: m.offcuts.reduce((s, o) => s + o.quantity, 0),
  };
}

export const withGrain = (m: MaterialNode, g: ResolvedGrain): MaterialNode => ({ ...m, has_grain: g !== 'NONE', grain_direction: g });

export interface PlateForm {
  label: string;
  width: string;
  height: string;
  trim: string;
  quantity: string;
  cost: string;
}

export const emptyPlateForm: PlateForm = { label: '', width: '', height: '', trim: '10', quantity: '', cost: '1500' };

export function addPlate(m: MaterialNode, form: PlateForm, t: Translate, nowMs = Date.now()): { material: MaterialNode } | { error: string } {
  const w = parsePositiveInt(form.width, 0);
  const h = parsePositiveInt(form.height, 0);
  if (w === 0 || h === 0) return { error: 'stock.errInvalidPlate' };
  const q = form.quantity.trim() === '' ? null : Math.max(1, Number.parseInt(form.quantity, 10) || 1);
  const plate: MaterialPlate = {
    id: makeId('plate-', 4, nowMs),
    label: form.label.trim() || t('stock.defaultPlateLabel', { w, h }),
    width: w,
    height: h,
    edge_trim: parseNonNegativeInt(form.trim, 10),
    cost: parseNonNegativeNumber(form.cost, 0),
    max_quantity: q,
    enabled: true,
  };
  return { material: { ...m, plates: [...m.plates, plate] } };
}

export function updatePlate(m: MaterialNode, id: string, patch: Partial<MaterialPlate>): MaterialNode {
  return { ...m, plates: m.plates.map((p) => (p.id === id ? { ...p, ...patch } : p)) };
}

export const removePlate = (m: MaterialNode, id: string): MaterialNode => ({ ...m, plates: m.plates.filter((p) => p.id !== id) });

export type OffcutGrainChoice = 'AUTO' | ResolvedGrain;

export interface OffcutForm {
  width: string;
  height: string;
  quantity: string;
  grain: OffcutGrainChoice;
  note: string;
}

export const emptyOffcutForm: OffcutForm = { width: '', height: '', quantity: '1', grain: 'AUTO', note: '' };

export function addOffcut(m: MaterialNode, form: OffcutForm, t: Translate, nowMs = Date.now()): { material: MaterialNode } | { error: string } {
  const w = parsePositiveInt(form.width, 0);
  const h = parsePositiveInt(form.height, 0);
  const q = parsePositiveInt(form.quantity, 0);
  if (w === 0 || h === 0) return { error: 'stock.errInvalidOffcutDim' };
  if (q === 0) return { error: 'stock.errInvalidQty' };
  // "Same as Material" takes the material's own direction; an unset one with grain runs along X.
  const p =
    form.grain === 'AUTO'
      ? effectiveGrainDirection(m.has_grain, m.grain_direction ?? (m.has_grain ? 'HORIZONTAL' : 'NONE'), w, h)
      : effectiveGrainDirection(form.grain !== 'NONE', form.grain, w, h);
  const note = form.note.trim();
  const same = m.offcuts.findIndex(
    (o) => o.width === w && o.height === h && offcutGrainOf(o) === p && (o.note ?? '') === note,
  );
  if (same >= 0) {
    return { material: { ...m, offcuts: m.offcuts.map((o, i) => (i === same ? { ...o, quantity: o.quantity + q } : o)) } };
  }
  const row: MaterialOffcut = {
    id: makeId('offcut-', 5, nowMs),
    width: w,
    height: h,
    quantity: q,
    has_grain: p !== 'NONE',
    grain_direction: p,
    ...(note ? { note } : {}),
    createdAt: isoNow(nowMs),
    sourceLabel: t('stock.manualOffcutSource'),
  };
  const offcuts = [...m.offcuts, row].sort((a, b) => b.width * b.height - a.width * a.height);
  return { material: { ...m, offcuts } };
}

// A row whose quantity reaches 0 leaves the list with the change that emptied it.
export function updateOffcut(m: MaterialNode, id: string, patch: Partial<MaterialOffcut>): MaterialNode {
  return { ...m, offcuts: m.offcuts.map((o) => (o.id === id ? { ...o, ...patch } : o)).filter((o) => o.quantity > 0) };
}

export const removeOffcut = (m: MaterialNode, id: string): MaterialNode => ({ ...m, offcuts: m.offcuts.filter((o) => o.id !== id) });

interface GrainAdvice {
  width: number;
  height: number;
  shortSide: number;
  longSide: number;
  recommendedGrain: Exclude<ResolvedGrain, 'NONE'>;
}

// A narrow plank whose grain runs across its short edge is almost always a wrong choice.
export function plateGrainAdvice(grain: ResolvedGrain, plates: readonly MaterialPlate[]): GrainAdvice | null {
  if (grain === 'NONE' || plates.length === 0) return null;
  const enabled = plates.filter((p) => p.enabled);
  for (const p of enabled.length > 0 ? enabled : plates) {
    if (!(p.width > 0 && p.height > 0) || p.width === p.height) continue;
    const shortSide = Math.min(p.width, p.height);
    const longSide = Math.max(p.width, p.height);
    if (shortSide > 600 && longSide < 3 * shortSide) continue;
    const base = { width: p.width, height: p.height, shortSide, longSide };
    if (grain === 'HORIZONTAL' && p.width < p.height) return { ...base, recommendedGrain: 'VERTICAL' };
    if (grain === 'VERTICAL' && p.height < p.width) return { ...base, recommendedGrain: 'HORIZONTAL' };
  }
  return null;
}

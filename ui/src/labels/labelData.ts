// The part labels of a result as the interface shows, prints and saves them: the stored labels
// when the result has them, else labels built here the way the engine builds them, with the
// look-up tables of mount and serial codes that the other views use. Pure.

import type { AssemblyMap, AssemblyPlacement } from '../areas/assemblyScene.ts';
import type { CuttingTemplate, GrainDirection, PlacedPiece, StockSheet, TargetArea, VoidRect } from '../ipc/engineRecords.ts';
import { isUncutFullSheet } from './labelFormat.ts';

export interface PartLabel {
  serial_code: string;
  mount_code: string;
  area_code: string;
  area_id: string;
  area_name: string;
  area_copy: number;
  area_total_copies: number;
  area_x: number;
  area_y: number;
  template_id: string;
  sheet_copy: number;
  sheet_repeat_count: number;
  cut_order: number;
  is_offcut: boolean;
  sheet_width: number;
  sheet_height: number;
  panel_id: string;
  width: number;
  height: number;
  rotated: boolean;
  grain_direction: GrainDirection;
  cutout?: VoidRect | null;
  cutouts: VoidRect[];
}

export interface LabelRecord extends PartLabel {
  is_uncut_full_sheet: boolean;
}

export interface LabelData {
  // Built when first read: the canvases and the cut list need only the look-ups below.
  readonly labels: LabelRecord[];
  labelCount: number;
  // "{area_id}::{placement index}" -> mount code.
  mountByAreaPlacement: Record<string, string>;
  // "{template_id}::{cut_order}" -> serial codes handed to that piece.
  codesByTemplatePiece: Record<string, string[]>;
  mountCodesByPanelId: Record<string, string[]>;
  areaIdxByPanelId: Record<string, number>;
}

interface LabelSource {
  templates?: CuttingTemplate[];
  assembly_maps?: unknown[];
  part_labels?: unknown;
}

type StoredLabel = PartLabel & { is_uncut_full_sheet?: boolean | null };
type Piece = PlacedPiece & { assigned_codes?: string[] | null };

interface Slot {
  serial: string;
  mount: string;
  areaCode: string;
  areaId: string;
  areaName: string;
  copy: number;
  copies: number;
  x: number;
  y: number;
  cutout: VoidRect | null;
  cutouts: VoidRect[];
}

const UNPLACED_AREA_NAME = 'Atölye';
const DEFAULT_SHEET = { width: 2440, height: 1220 };

// Panel ids and area ids come from the user: keep them off the object prototype.
const table = <T>(): Record<string, T> => Object.create(null) as Record<string, T>;
const appendTo = (into: Record<string, string[]>, key: string, value: string) => {
  (into[key] ??= []).push(value);
};

export function resolvedSheetGrain(sheet: Pick<StockSheet, 'has_grain' | 'grain_direction' | 'width' | 'height'> | null | undefined): GrainDirection {
  if (!sheet) return 'NONE';
  const g = sheet.grain_direction ?? 'AUTO';
  if (g === 'NONE' || g === 'HORIZONTAL' || g === 'VERTICAL') return g;
  if (!sheet.has_grain) return 'NONE';
  return sheet.height > sheet.width ? 'VERTICAL' : 'HORIZONTAL';
}

const comparePlacements = (a: AssemblyPlacement, b: AssemblyPlacement) => a.y - b.y || a.x - b.x || a.panel_id.localeCompare(b.panel_id);

export function buildLabelData(
  result: LabelSource | null | undefined,
  areas: readonly Pick<TargetArea, 'id' | 'quantity'>[] | null | undefined,
  sheet: StockSheet | null | undefined,
): LabelData {
  let build: () => LabelRecord[] = () => [];
  let built: LabelRecord[] | null = null;
  const data: LabelData = {
    get labels() {
      return (built ??= build());
    },
    labelCount: 0,
    mountByAreaPlacement: table(),
    codesByTemplatePiece: table(),
    mountCodesByPanelId: table(),
    areaIdxByPanelId: table(),
  };
  if (!result) return data;

  const queues = new Map<string, Slot[]>();
  const maps = (Array.isArray(result.assembly_maps) ? result.assembly_maps : []) as AssemblyMap[];
  maps.forEach((map, n) => {
    const placements = map.placements ?? [];
    const area = areas?.find((a) => a.id === map.area_id);
    const copies = Math.max(1, area?.quantity ?? map.quantity ?? 1);
    const areaCode = `A${n + 1}`;
    const width = placements.length >= 100 ? 3 : 2;
    const ranked = placements.map((p, index) => ({ p, index })).sort((a, b) => comparePlacements(a.p, b.p));
    const mounts = ranked.map(({ p, index }, r) => {
      const rank = String(r + 1).padStart(width, '0');
      const mount = p.mount_code ? p.mount_code : `${areaCode}-${rank}`;
      data.mountByAreaPlacement[`${map.area_id}::${index}`] = mount;
      const codes = (data.mountCodesByPanelId[p.panel_id] ??= []);
      if (!codes.includes(mount)) codes.push(mount);
      if (!(p.panel_id in data.areaIdxByPanelId)) data.areaIdxByPanelId[p.panel_id] = n;
      return { p, mount, rank };
    });
    for (let c = 1; c <= copies; c += 1) {
      for (const { p, mount, rank } of mounts) {
        const slot: Slot = {
          serial: copies > 1 ? `${areaCode}.${c}-${rank}` : mount,
          mount,
          areaCode,
          areaId: map.area_id,
          areaName: map.area_name,
          copy: c,
          copies,
          x: p.x,
          y: p.y,
          cutout: p.cutout ?? null,
          cutouts: p.cutouts ?? [],
        };
        const queue = queues.get(p.panel_id) ?? [];
        queue.push(slot);
        queues.set(p.panel_id, queue);
      }
    }
  });

  const templates = result.templates ?? [];
  const stored = Array.isArray(result.part_labels) ? (result.part_labels as StoredLabel[]) : [];
  if (stored.length > 0) {
    data.labelCount = stored.length;
    build = () => {
      const uncut = new Map<string, boolean>();
      for (const t of templates) if (!uncut.has(t.template_id)) uncut.set(t.template_id, isUncutFullSheet(t, sheet));
      return stored.map((l) => ({ ...l, is_uncut_full_sheet: l.is_uncut_full_sheet ?? uncut.get(l.template_id) ?? false }));
    };
    for (const t of templates) {
      for (const p of t.placements as Piece[]) {
        for (const code of p.assigned_codes ?? []) appendTo(data.codesByTemplatePiece, `${t.template_id}::${p.cut_order ?? 0}`, code);
      }
    }
    return data;
  }

  // Each piece takes the next slot of its panel here, in label order; the records follow on demand.
  const handed: { t: CuttingTemplate; s: number; p: PlacedPiece; slot: Slot | undefined; serial: string }[] = [];
  for (const t of templates) {
    const repeat = Math.max(1, t.repeat_count ?? 0);
    const pieces = [...t.placements].sort((a, b) => (a.cut_order ?? 0) - (b.cut_order ?? 0) || a.y - b.y || a.x - b.x);
    for (let s = 1; s <= repeat; s += 1) {
      for (const p of pieces) {
        const cutOrder = p.cut_order ?? 0;
        const slot = queues.get(p.panel_id)?.shift();
        const serial = slot ? slot.serial : `X-${t.template_id}-${cutOrder}`;
        handed.push({ t, s, p, slot, serial });
        appendTo(data.codesByTemplatePiece, `${t.template_id}::${cutOrder}`, serial);
      }
    }
  }
  data.labelCount = handed.length;
  build = () => {
    const grain = resolvedSheetGrain(sheet);
    const uncut = new Map<CuttingTemplate, boolean>();
    return handed.map(({ t, s, p, slot, serial }) => {
      const sheetWidth = (t.sheet_width ?? 0) > 0 ? t.sheet_width! : (sheet?.width ?? 0) > 0 ? sheet!.width : DEFAULT_SHEET.width;
      const sheetHeight = (t.sheet_height ?? 0) > 0 ? t.sheet_height! : (sheet?.height ?? 0) > 0 ? sheet!.height : DEFAULT_SHEET.height;
      if (!uncut.has(t)) uncut.set(t, isUncutFullSheet(t, sheet));
      return {
        serial_code: serial,
        mount_code: slot ? slot.mount : serial,
        area_code: slot ? slot.areaCode : 'X',
        area_id: slot ? slot.areaId : '',
        area_name: slot ? slot.areaName : UNPLACED_AREA_NAME,
        area_copy: slot ? slot.copy : 1,
        area_total_copies: slot ? slot.copies : 1,
        area_x: slot ? slot.x : 0,
        area_y: slot ? slot.y : 0,
        template_id: t.template_id,
        sheet_copy: s,
        sheet_repeat_count: Math.max(1, t.repeat_count ?? 0),
        cut_order: p.cut_order ?? 0,
        is_offcut: t.is_offcut ?? false,
        sheet_width: sheetWidth,
        sheet_height: sheetHeight,
        panel_id: p.panel_id,
        width: p.width,
        height: p.height,
        rotated: p.rotated ?? false,
        grain_direction: grain,
        cutout: p.cutout ?? slot?.cutout ?? null,
        cutouts: p.cutouts && p.cutouts.length > 0 ? p.cutouts : (slot?.cutouts ?? []),
        is_uncut_full_sheet: uncut.get(t)!,
      };
    });
  };
  return data;
}

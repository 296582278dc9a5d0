// The engine's records as the interface reads them from parsed JSON (snake_case, as the back
// end writes them). Only the fields the interface uses are typed; the rest pass through.

// The engine's enumerations, each one list of the words it reads and writes.
export const CUTTING_MODES = ['GUILLOTINE', 'FREE_CUT'] as const;
export type CuttingMode = (typeof CUTTING_MODES)[number];
export const STOCK_USAGE_ORDERS = ['FULL_THEN_OFFCUTS_THEN_CUT', 'OFFCUTS_FIRST', 'PLATES_FIRST_TAIL_OFFCUTS'] as const;
export type StockUsageOrder = (typeof STOCK_USAGE_ORDERS)[number];
export const COURSE_ALIGNMENT_MODES = ['NONE', 'FROM_BOTTOM', 'FROM_TOP'] as const;
export type CourseAlignmentMode = (typeof COURSE_ALIGNMENT_MODES)[number];
const GRAIN_DIRECTIONS = ['AUTO', 'NONE', 'HORIZONTAL', 'VERTICAL'] as const;
export type GrainDirection = (typeof GRAIN_DIRECTIONS)[number];
// A grain the sheet has once AUTO is settled.
export type ResolvedGrain = Exclude<GrainDirection, 'AUTO'>;
const CUT_AXES = ['HORIZONTAL', 'VERTICAL'] as const;
export type CutAxis = (typeof CUT_AXES)[number];
export const LAY_DIRECTIONS = ['AUTO', 'HORIZONTAL', 'VERTICAL'] as const;
export type LayDirection = (typeof LAY_DIRECTIONS)[number];

const LABEL_FORMAT_PRESETS = ['THERMAL100X50', 'THERMAL100X70', 'US_LETTER_AVERY5160', 'ISO_A4_AVERY_L7160'] as const;
export type LabelFormatPreset = (typeof LABEL_FORMAT_PRESETS)[number];
const LABEL_UNIT_SYSTEMS = ['MM', 'MM_AND_INCH', 'INCH_FRACTIONAL'] as const;
export type LabelUnitSystem = (typeof LABEL_UNIT_SYSTEMS)[number];
const LABEL_SORT_ORDERS = ['CUTTING_ORDER', 'ASSEMBLY_ORDER'] as const;
export type LabelSortOrder = (typeof LABEL_SORT_ORDERS)[number];
// The languages the engine writes labels and reports in.
export const LABEL_LANGUAGES = ['EN', 'TR', 'DE', 'FR', 'RU', 'AR'] as const;
export type LabelLanguageCode = (typeof LABEL_LANGUAGES)[number];

export interface VoidRect {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface TargetArea {
  id: string;
  name: string;
  quantity: number;
  width: number;
  height: number;
  min_piece_width: number;
  allow_l_shapes: boolean;
  joist_spacing?: number | null;
  joist_axis?: CutAxis;
  voids?: VoidRect[];
  lay_direction?: LayDirection;
}

export interface StockSheet {
  id: string;
  width: number;
  height: number;
  kerf: number;
  edge_trim: number;
  has_grain: boolean;
  grain_direction?: GrainDirection;
  cost: number;
  min_usable_offcut: number;
  max_quantity?: number | null;
}

export interface OffcutSheet {
  id: string;
  width: number;
  height: number;
  quantity: number;
  has_grain: boolean;
  grain_direction?: GrainDirection;
  note?: string | null;
}

// A piece with its cut-outs: `PanelSpec`, `PlacedPiece`, `AssemblyPlacement`.
export interface PieceShape {
  width: number;
  height: number;
  cutout?: VoidRect | null;
  cutouts?: VoidRect[];
}

export interface PanelSpec extends PieceShape {
  id: string;
  quantity: number;
  rotatable?: boolean;
}

export interface PlacedPiece extends PieceShape {
  panel_id: string;
  x: number;
  y: number;
  rotated?: boolean;
  cut_order?: number;
}

interface PieceNode {
  x: number;
  y: number;
  width: number;
  height: number;
  panel_id: string;
  rotated: boolean;
}

interface WasteNode {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface SplitNode {
  x: number;
  y: number;
  width: number;
  height: number;
  axis: CutAxis;
  cut_pos: number;
  kerf: number;
  first: GuillotineNode;
  second: GuillotineNode;
}

// Written externally tagged by the engine: {"Split": {...}}.
export type GuillotineNode = { Piece: PieceNode } | { Waste: WasteNode } | { Split: SplitNode };

export interface CuttingTemplate {
  template_id: string;
  repeat_count: number;
  placements: PlacedPiece[];
  bsp_tree?: GuillotineNode | null;
  waste_percent?: number;
  usable_offcut_area_mm2?: number;
  sheet_width?: number;
  sheet_height?: number;
  source_sheet_id?: string;
  is_offcut?: boolean;
  sheet_cost?: number;
  edge_trim?: number;
  generated_offcuts?: OffcutSheet[];
  cut_count?: number;
  cut_length_mm?: number;
  is_uncut_full_sheet?: boolean;
}

export interface OptimizationResult {
  total_sheets: number;
  total_waste_percent?: number;
  panels: PanelSpec[];
  templates: CuttingTemplate[];
  assembly_maps?: unknown[];
  used_offcuts_count?: number;
  generated_offcuts?: OffcutSheet[];
  total_cost?: number;
  true_scrap_percent?: number;
  cutting_waste_percent?: number;
  cutting_waste_area_mm2?: number;
  // Only when the first plan came after the whole time budget: the budget was too small.
  budget_note?: string | null;
  [key: string]: unknown;
}

export interface ScoreWeights {
  sheet_count: number;
  waste_ratio: number;
  unique_panel_count: number;
  unique_template_count: number;
  usable_offcut_area: number;
  cut_count: number;
  uncut_sheet_bonus: number;
}

export interface OptimizationConfig {
  cutting_mode: CuttingMode;
  max_time_ms: number;
  seed: number;
  weights: ScoreWeights;
  available_offcuts: OffcutSheet[];
  extra_sheets: StockSheet[];
  apply_edge_trim: boolean;
  allow_notched_panels: boolean;
  stock_usage_order: StockUsageOrder;
  course_alignment: CourseAlignmentMode;
}

// What the labels dialog hands to the back end and to the label drawing; the back end ignores
// the three company keys.
export interface LabelOptions {
  preset: LabelFormatPreset;
  sort_order: LabelSortOrder;
  unit_system: LabelUnitSystem;
  language: LabelLanguageCode;
  include_barcode: boolean;
  project_title: string;
  company_name: string;
  company_subtitle: string;
  company_logo_data_url: string | null;
}

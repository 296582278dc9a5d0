// The engine's records as the interface reads them from parsed JSON (snake_case, as the back
// end writes them). Only the fields the interface uses are typed; the rest pass through.

export type GrainDirection = 'AUTO' | 'NONE' | 'HORIZONTAL' | 'VERTICAL';
export type ResolvedGrain = 'NONE' | 'HORIZONTAL' | 'VERTICAL';
export type CutAxis = 'HORIZONTAL' | 'VERTICAL';
export type LayDirection = 'AUTO' | 'HORIZONTAL' | 'VERTICAL';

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
  [key: string]: unknown;
}

declare module '../ipc/contract' {
  interface CommandRecords {
    StockSheet: StockSheet;
    TargetArea: TargetArea;
    CuttingTemplate: CuttingTemplate;
    OptimizationResult: OptimizationResult;
  }
}

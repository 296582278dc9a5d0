// A part label for tests, with the fields a test cares about given.

import type { LabelRecord } from '../labels/labelData.ts';

export const sampleLabel = (over: Partial<LabelRecord> = {}): LabelRecord => ({
  serial_code: 'A1-03',
  mount_code: 'A1-03',
  area_code: 'A1',
  area_id: 'area-1',
  area_name: 'Kitchen wall',
  area_copy: 1,
  area_total_copies: 1,
  area_x: 1200,
  area_y: 0,
  template_id: 'T-2',
  sheet_copy: 1,
  sheet_repeat_count: 1,
  cut_order: 4,
  is_offcut: false,
  sheet_width: 2440,
  sheet_height: 1220,
  panel_id: 'P-1200x600',
  width: 1200,
  height: 600,
  rotated: false,
  grain_direction: 'NONE',
  cutout: null,
  cutouts: [],
  is_uncut_full_sheet: false,
  ...over,
});

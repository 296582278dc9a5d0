// The large plan's request: walls with studs and windows, and many small cabinet parts, drawn
// from a fixed seed so every run asks for the same plan.
export function largePlanRequest({ walls, parts, budgetMs, seed = 7 }) {
  let state = 12345;
  const draw = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
  const areas = [];
  for (let i = 0; i < walls; i += 1) {
    const width = 1800 + Math.round(draw() * 40) * 100;
    const height = 2400 + Math.round(draw() * 6) * 50;
    const voids = draw() < 0.5 ? [{ id: `window-${i + 1}`, x: Math.round(width / 3), y: 900, width: 900, height: 1000 }] : [];
    areas.push({
      id: `wall-${i + 1}`, name: `Wall ${i + 1}`, quantity: 1 + (i % 2), width, height, min_piece_width: 100,
      allow_l_shapes: false, joist_spacing: 400, joist_axis: 'VERTICAL', voids, lay_direction: 'AUTO',
    });
  }
  for (let i = 0; i < parts; i += 1) {
    const width = 300 + Math.round(draw() * 10) * 50;
    const height = 250 + Math.round(draw() * 10) * 50;
    areas.push({
      id: `part-${i + 1}`, name: `Cabinet ${i + 1}`, quantity: 4 + (i % 4), width, height, min_piece_width: 100,
      allow_l_shapes: false, voids: [], lay_direction: 'AUTO',
    });
  }
  return {
    sheet: { id: 'ply-2440', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, grain_direction: 'NONE', cost: 1450, min_usable_offcut: 60 },
    areas,
    config: {
      cutting_mode: 'GUILLOTINE', max_time_ms: budgetMs, seed,
      weights: { sheet_count: 1000, waste_ratio: 100, unique_panel_count: 1, unique_template_count: 5, usable_offcut_area: 0.0001 },
      available_offcuts: [], extra_sheets: [], apply_edge_trim: false, allow_notched_panels: false,
      stock_usage_order: 'FULL_THEN_OFFCUTS_THEN_CUT', course_alignment: 'NONE',
    },
  };
}

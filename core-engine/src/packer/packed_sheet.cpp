/*
 * Decides whether a sheet is worth packing and fills in the part of a layout that depends only on
 * the sheet and the run's two areas.
 */
#include "packer/packed_sheet.hpp"

#include <algorithm>

#include "model/geometry.hpp"
#include "model/sheet_rules.hpp"

namespace korva::packer {

bool frame_takes_pieces(const model::SheetFrame& frame, const std::vector<PanelSpec>& pieces) {
    // An empty piece list gives false, as does one whose quantities are all 0.
    return model::trim_is_valid(frame.width, frame.height, frame.edge_trim) &&
           std::any_of(pieces.begin(), pieces.end(), [](const PanelSpec& p) { return p.quantity > 0; });
}

CuttingTemplate frame_template(const model::SheetFrame& frame, Mm2 used_area,
                               Mm2 usable_offcut_area) {
    CuttingTemplate t;
    t.repeat_count = 1;
    const Mm2 sheet_area = area_of(frame.width, frame.height);
    // Held at 0 when the used area exceeds the sheet.
    const Mm2 waste = sheet_area > used_area ? sheet_area - used_area : 0;
    // A sheet without area reports no waste, which avoids dividing by zero.
    t.waste_percent = sheet_area == 0
                          ? 0.0
                          : 100.0 * static_cast<double>(waste) / static_cast<double>(sheet_area);
    t.usable_offcut_area_mm2 = usable_offcut_area;
    t.sheet_width = frame.width;
    t.sheet_height = frame.height;
    t.source_sheet_id = frame.sheet_id;
    t.is_offcut = frame.is_offcut;
    t.sheet_cost = frame.cost;
    t.edge_trim = frame.edge_trim;
    return t;
}

}  // namespace korva::packer

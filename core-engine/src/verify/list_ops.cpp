/*
 * Reshapes stock, offcuts and placements into plain lists for the plan checks; each list is built
 * in input order and the caller's data is left as it was.
 */
#include "verify/list_ops.hpp"

#include "model/sheet_rules.hpp"

namespace korva::verify {

std::vector<UsableSheetArea> collect_usable_sheet_areas(const std::vector<StockSheet>& sheets) {
    std::vector<UsableSheetArea> out;
    for (const StockSheet& s : sheets) {
        if (!model::is_active_sheet(s)) continue;
        const auto usable = model::usable_rect(s);
        if (!usable) continue;
        out.push_back(UsableSheetArea{usable->width, usable->height, model::resolved_grain(s)});
    }
    return out;
}

std::vector<OffcutSheet> normalize_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           model::ResolvedGrain sheet_grain) {
    std::vector<OffcutSheet> out;
    out.reserve(offcuts.size());
    for (const OffcutSheet& o : offcuts) {
        out.push_back(model::offcut_to_sheet_grain(o, sheet_grain, model::AutoOffcuts::KEEP));
    }
    return out;
}

std::vector<PieceRect> clone_pieces(const std::vector<PlacedPiece>& placements) {
    std::vector<PieceRect> out;
    out.reserve(placements.size());
    for (const PlacedPiece& p : placements) {
        // PieceRect is filled by position, so this order must follow its declaration; x, y, width
        // and height share one type, and a swap would compile yet make correct templates mismatch.
        out.push_back(PieceRect{p.panel_id, p.x, p.y, p.width, p.height, p.rotated});
    }
    return out;
}

}  // namespace korva::verify

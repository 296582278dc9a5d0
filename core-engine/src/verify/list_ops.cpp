#include "verify/list_ops.hpp"

namespace korva::verify {

namespace {

// Trims of 2^31 and more would overflow twice the trim.
constexpr Mm kTrimLimit = 1u << 31;

}  // namespace

std::vector<UsableSheetArea> collect_usable_sheet_areas(const std::vector<StockSheet>& sheets) {
    std::vector<UsableSheetArea> out;
    for (const StockSheet& s : sheets) {
        if (s.max_quantity && *s.max_quantity == 0) continue;
        if (s.edge_trim >= kTrimLimit) continue;
        const Mm both_sides = 2 * s.edge_trim;
        if (both_sides >= s.width || both_sides >= s.height) continue;
        out.push_back(UsableSheetArea{s.width - both_sides, s.height - both_sides,
                                      model::sheet_orientation_code(s)});
    }
    return out;
}

std::vector<OffcutSheet> normalize_offcuts(const std::vector<OffcutSheet>& offcuts,
                                           model::OrientationCode sheet_code) {
    std::vector<OffcutSheet> out;
    out.reserve(offcuts.size());
    for (const OffcutSheet& o : offcuts) {
        out.push_back(model::offcut_to_sheet_grain(o, sheet_code, model::AutoOffcuts::KEEP));
    }
    return out;
}

std::vector<PieceRect> clone_pieces(const std::vector<PlacedPiece>& placements) {
    std::vector<PieceRect> out;
    out.reserve(placements.size());
    for (const PlacedPiece& p : placements) {
        out.push_back(PieceRect{p.panel_id, p.x, p.y, p.width, p.height, p.rotated});
    }
    return out;
}

}  // namespace korva::verify

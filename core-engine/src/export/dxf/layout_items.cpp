/*
 * Copies out, in their given order, the placed pieces with a single cutout or a non-empty cutout
 * list.
 */
#include "export/dxf/layout_items.hpp"

namespace korva::dxf {

std::vector<PlacedPiece> collect_layout_items(const std::vector<PlacedPiece>& placements) {
    std::vector<PlacedPiece> out;
    for (const PlacedPiece& p : placements) {
        if (p.cutout.has_value() || !p.cutouts.empty()) out.push_back(p);
    }
    return out;
}

}  // namespace korva::dxf

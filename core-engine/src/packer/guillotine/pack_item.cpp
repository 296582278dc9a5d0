/*
 * Prepares wanted pieces for the guillotine packers and turns their cut-outs along with a rotated
 * piece.
 */
#include "packer/guillotine/pack_item.hpp"

#include <algorithm>

#include "model/orderings.hpp"

namespace korva::guillotine {

namespace {

std::vector<VoidRect> cutouts_of(const PanelSpec& piece) {
    if (!piece.cutouts.empty()) return piece.cutouts;
    if (piece.cutout) return {*piece.cutout};
    return {};
}

}  // namespace

std::vector<PackItem> expand_pack_items(const std::vector<PanelSpec>& pieces, bool grain_locked) {
    std::vector<PackItem> items;
    items.reserve(pieces.size());
    for (const PanelSpec& piece : pieces) {
        if (piece.quantity == 0) continue;
        items.push_back(PackItem{piece.id, cutouts_of(piece), piece.width, piece.height,
                                 piece.quantity, piece.rotatable && !grain_locked});
    }
    return items;
}

void sort_pack_items(std::vector<PackItem>& items, SortStrategy strategy) {
    model::sort_by(items, by_sort_strategy{strategy});
}

std::vector<VoidRect> turn_cutouts(const std::vector<VoidRect>& cutouts, Mm height) {
    std::vector<VoidRect> turned;
    turned.reserve(cutouts.size());
    for (const VoidRect& c : cutouts) {
        // For height 600, the cut-out (100, 50, 200, 80) ends at 130 and becomes (470, 100, 80,
        // 200). One at y = 550 with height 100 is held to end at 600, giving x = 0 and width 50.
        const Mm end = std::min(sat_add(c.y, c.height), height);
        VoidRect t = c;
        t.x = height - end;
        t.y = c.x;
        t.width = sat_sub(end, c.y);
        t.height = c.width;
        turned.push_back(std::move(t));
    }
    // Turning swaps the axes, so cut-outs that were in position order may no longer be.
    if (turned.size() >= 2) model::sort_by(turned, model::by_rect_position{});
    return turned;
}

}  // namespace korva::guillotine

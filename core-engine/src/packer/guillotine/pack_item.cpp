#include "packer/guillotine/pack_item.hpp"

#include <algorithm>
#include <tuple>

namespace korva::guillotine {

namespace {

std::vector<VoidRect> cutouts_of(const PanelSpec& piece) {
    if (!piece.cutouts.empty()) return piece.cutouts;
    if (piece.cutout) return {*piece.cutout};
    return {};
}

// Stand-ins until the engine orderings land.
struct ByStrategy {
    SortStrategy strategy;
    bool operator()(const PackItem& a, const PackItem& b) const {
        const auto keys = [this](const PackItem& p) {
            const Mm2 area = area_of(p.width, p.height);
            const Mm longer = std::max(p.width, p.height);
            const Mm shorter = std::min(p.width, p.height);
            switch (strategy) {
                case 0: return std::pair<Mm2, Mm2>{area, longer};
                case 1: return std::pair<Mm2, Mm2>{longer, area};
                case 2: return std::pair<Mm2, Mm2>{shorter, area};
                case 3: return std::pair<Mm2, Mm2>{p.width, p.height};
                default: return std::pair<Mm2, Mm2>{p.height, p.width};
            }
        };
        const auto ka = keys(a);
        const auto kb = keys(b);
        if (ka != kb) return ka > kb;
        return a.id < b.id;
    }
};
ByStrategy by_sort_strategy(SortStrategy s) { return ByStrategy{s}; }
bool by_rect_position(const VoidRect& a, const VoidRect& b) {
    return std::tie(a.x, a.y, a.width, a.height) < std::tie(b.x, b.y, b.width, b.height);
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
    std::stable_sort(items.begin(), items.end(), by_sort_strategy(strategy));
}

std::vector<VoidRect> turn_cutouts(const std::vector<VoidRect>& cutouts, Mm height) {
    std::vector<VoidRect> turned;
    turned.reserve(cutouts.size());
    for (const VoidRect& c : cutouts) {
        const Mm end = std::min(sat_add(c.y, c.height), height);
        VoidRect t = c;
        t.x = height - end;
        t.y = c.x;
        t.width = sat_sub(end, c.y);
        t.height = c.width;
        turned.push_back(std::move(t));
    }
    if (turned.size() >= 2) std::stable_sort(turned.begin(), turned.end(), by_rect_position);
    return turned;
}

}  // namespace korva::guillotine

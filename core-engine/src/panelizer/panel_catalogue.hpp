#pragma once

#include <array>
#include <compare>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "model/area.hpp"
#include "model/assembly.hpp"
#include "model/sheet_orientation.hpp"
#include "model/units.hpp"

namespace korva::panelizer {

// A cut-out rectangle (x, y, width, height) in the piece's frame.
using CutoutRect = std::array<Mm, 4>;

// A distinct piece of an area: its size and its cut-out rectangles (x, y, width, height) in order;
// the cut-outs' ids are not part of the key.
struct PanelKey {
    Mm width = 0;
    Mm height = 0;
    std::vector<CutoutRect> cutouts;

    friend auto operator<=>(const PanelKey&, const PanelKey&) = default;
    friend bool operator==(const PanelKey&, const PanelKey&) = default;
};

struct PanelEntry {
    std::string id;
    std::vector<VoidRect> cutouts;
    // Copies of the piece; adds up saturating.
    Count quantity = 0;

    friend bool operator==(const PanelEntry&, const PanelEntry&) = default;
};

// The distinct pieces met during one materialisation, in key order, and the panel ids issued so
// far (shared by all areas of that materialisation).
struct PanelCatalogue {
    std::map<PanelKey, PanelEntry> panels;
    std::set<std::string> ids;
};

// The key of a piece of the given size with these cut-outs.
inline PanelKey panel_key(Mm width, Mm height, const std::vector<VoidRect>& cutouts) {
    PanelKey key{width, height, {}};
    key.cutouts.reserve(cutouts.size());
    for (const VoidRect& c : cutouts) key.cutouts.push_back({c.x, c.y, c.width, c.height});
    return key;
}

// A new panel id, inserted into `ids`: "P-{W}x{H}" without cut-outs; with one, "L-..." when it
// takes a corner of the panel and "U-..." otherwise, followed by "-{x}_{y}_{w}x{h}"; with n >= 2,
// "K{n}-{W}x{H}-" and six hex digits of the cut-outs' hash. A text already issued gets the first
// free suffix "-2", "-3", ...
std::string make_panel_id(Mm width, Mm height, std::span<const CutoutRect> cutouts,
                          std::set<std::string>& ids);

// Where one area files its plain leaves. `grain` is the plan's grain axis (NONE: the panel is
// keyed long side first) and `lay_axis` the area's: a panel is turned when one is HORIZONTAL and
// the other VERTICAL. Each leaf adds `quantity` copies (saturating) to its panel's entry.
struct LeafFiling {
    model::ResolvedGrain grain = model::ResolvedGrain::NONE;
    model::ResolvedGrain lay_axis = model::ResolvedGrain::NONE;
    Count quantity = 0;
    PanelCatalogue& catalogue;
    std::vector<AssemblyPlacement>& placements;
};

// Files the leaf (its place in the area and its size) as a panel and appends its placement.
void register_leaf_panel(const LeafFiling& filing, const Rect& leaf);

}  // namespace korva::panelizer

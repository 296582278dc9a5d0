#pragma once

#include <array>
#include <compare>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/area.hpp"
#include "model/units.hpp"

namespace korva::panelizer {

// A distinct piece of an area: its size and its cut-out rectangles (x, y, width, height) in order;
// the cut-outs' ids are not part of the key.
struct PanelKey {
    Mm width = 0;
    Mm height = 0;
    std::vector<std::array<Mm, 4>> cutouts;

    friend auto operator<=>(const PanelKey&, const PanelKey&) = default;
    friend bool operator==(const PanelKey&, const PanelKey&) = default;
};

struct PanelEntry {
    std::string id;
    std::vector<VoidRect> cutouts;
    // Copies of the piece; adds up saturating.
    Mm quantity = 0;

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

}  // namespace korva::panelizer

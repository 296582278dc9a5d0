#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/area.hpp"
#include "model/layout.hpp"
#include "model/units.hpp"
#include "packer/guillotine/cut_tree.hpp"

namespace korva::guillotine {

// The guillotine packers' working copy of one wanted piece.
struct PackItem {
    std::string id;
    // The piece's `cutouts`, else its one `cutout`, else none.
    std::vector<VoidRect> cutouts;
    // Unturned.
    Mm width = 0;
    Mm height = 0;
    // Copies still wanted.
    Count count = 0;
    bool can_rotate = false;

    friend bool operator==(const PackItem&, const PackItem&) = default;
};

// 0: area, then longer side; 1: longer side, then area; 2: shorter side, then area;
// 3: width, then height; 4 and above: height, then width. All descending, then id ascending.
using SortStrategy = std::uint8_t;

// The runs of both guillotine packers, in the order they are tried; the first best is kept.
inline constexpr std::array<std::pair<SortStrategy, SplitMode>, 7> kStrategies{
    {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {3, 0}, {4, 1}, {2, 0}}};

// One item per piece with a quantity above 0, in input order.
std::vector<PackItem> expand_pack_items(const std::vector<PanelSpec>& pieces, bool grain_locked);

// Stable sort by the strategy's keys.
void sort_pack_items(std::vector<PackItem>& items, SortStrategy strategy);

// A piece's cut-outs after a quarter turn, for a piece whose height before the turn is
// `height`: (x, y, w, h) becomes (height - (y + h), x, h, w), sorted by position. A cut-out
// reaching past the piece is cut back to the piece first, so the turned one covers the same
// board.
std::vector<VoidRect> turn_cutouts(const std::vector<VoidRect>& cutouts, Mm height);

}  // namespace korva::guillotine
